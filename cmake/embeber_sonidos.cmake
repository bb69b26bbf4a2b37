# cmake -DCARPETA=<sonidos> -DSALIDA=<file.cpp> -P embeber_sonidos.cmake
# Writes the five sounds as byte arrays: sonido_<name>_wav[] and sonido_<name>_wav_largo.
set(texto "// Generated from sonidos/*.wav at build time.\n#include <cstddef>\n#include <cstdint>\n")
foreach(nombre inicio fijar hecho portapapeles error)
  file(READ ${CARPETA}/${nombre}.wav hex HEX)
  string(LENGTH "${hex}" largo_hex)
  math(EXPR largo "${largo_hex} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND texto "extern const std::uint8_t sonido_${nombre}_wav[] = {${bytes}};\n")
  string(APPEND texto "extern const std::size_t sonido_${nombre}_wav_largo = ${largo};\n")
endforeach()
file(WRITE ${SALIDA}.tmp "${texto}")
file(COPY_FILE ${SALIDA}.tmp ${SALIDA} ONLY_IF_DIFFERENT)
