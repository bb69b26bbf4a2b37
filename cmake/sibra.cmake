# sibra_biblioteca(NOMBRE [DEPENDE libs...]): one static library per layer, made of every .cpp of the
# calling folder (and its detalle/ subfolder), included as "capa/archivo.hpp" from src/.
function(sibra_biblioteca nombre)
  cmake_parse_arguments(A "" "" "DEPENDE;PRIVADO" ${ARGN})
  file(GLOB fuentes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/detalle/*.cpp)
  add_library(${nombre} STATIC ${fuentes} ${CMAKE_SOURCE_DIR}/cmake/vacio.cpp)
  target_include_directories(${nombre} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${nombre} PUBLIC ${A_DEPENDE} PRIVATE ${A_PRIVADO})
endfunction()

# sibra_pruebas(NOMBRE ARCHIVOS a.cpp... DEPENDE libs... [PROPIEDADES ...]): one GoogleTest
# executable, its tests discovered at test time (no wine at build time in the Windows lane).
function(sibra_pruebas nombre)
  cmake_parse_arguments(A "" "" "ARCHIVOS;DEPENDE;PROPIEDADES" ${ARGN})
  if(NOT A_ARCHIVOS)
    return()
  endif()
  add_executable(${nombre} ${A_ARCHIVOS})
  target_link_libraries(${nombre} PRIVATE ${A_DEPENDE} GTest::gtest_main GTest::gmock)
  target_include_directories(${nombre} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  # Discovered tests get their properties through one flat list that splits any value that is itself a
  # list, so the environment comes through the test launcher instead (also under wine). A property
  # given in PROPIEDADES takes one value only.
  set_property(TARGET ${nombre} PROPERTY CROSSCOMPILING_EMULATOR
    env TZ=Europe/Madrid SIBRA_FUENTES=${CMAKE_SOURCE_DIR} ${CMAKE_CROSSCOMPILING_EMULATOR})
  gtest_discover_tests(${nombre} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${A_PROPIEDADES})
endfunction()
