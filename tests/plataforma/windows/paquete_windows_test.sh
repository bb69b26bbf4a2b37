#!/usr/bin/env bash
# The Windows package: scripts/paquete-windows makes the zip; it holds sibra.exe, the DLLs it loads and
# the licences; sibra.exe carries the WebView2 view and says so; sibra.exe and every DLL in it import only
# system DLLs and each other; and the program unpacked alone in a folder starts under wine and takes its
# start-up error path (wine has no WebView2 runtime: the message box, closed by the helper, and exit
# 101), so nothing it needs is missing from the zip.
#   paquete_windows_test.sh BUILD_DIR OBJDUMP WINE AYUDANTE_EXE WINDRES
set -euo pipefail
BUILD=$1 OBJDUMP=$2 WINE=$3 AYUDANTE=$4 WINDRES=$5
FUENTES=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
falla() { echo "FALLO: $*" >&2; exit 1; }

zip=$("$FUENTES/scripts/paquete-windows" "$BUILD" "$tmp")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
nombre=sibra-$version-windows-x86_64
[ "$(basename "$zip")" = "$nombre.zip" ] || falla "el paquete se llama $(basename "$zip")"
(cd "$tmp" && cmake -E tar xf "$zip")
carpeta=$tmp/$nombre
esperados=(sibra.exe libgcrypt-20.dll libgpg-error-0.dll licencias/libgcrypt.txt licencias/libgpg-error.txt
  licencias/brotli.txt licencias/OFL-space-grotesk.txt licencias/OFL-jetbrains-mono.txt
  WebView2Loader.dll licencias/WebView2-LICENSE.txt licencias/WebView2-NOTICE.txt)
for f in "${esperados[@]}"; do [ -s "$carpeta/$f" ] || falla "el paquete no trae $f"; done
vista=$("$WINDRES" -i "$carpeta/sibra.exe" -O rc | sed -n 's/^ *VALUE "VistaWeb", "\(.*\)"$/\1/p')
[ "${vista%% *}" = WebView2 ] || falla "sibra.exe del paquete lleva la vista «$vista»"

# Windows' own DLLs, which every supported Windows has.
sistema="advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll dwmapi.dll gdi32.dll imm32.dll kernel32.dll
  msvcrt.dll ncrypt.dll ole32.dll oleacc.dll oleaut32.dll shcore.dll shell32.dll shlwapi.dll user32.dll
  uxtheme.dll version.dll windowscodecs.dll winhttp.dll winmm.dll ws2_32.dll"
sistema=" $(echo $sistema) "
propios=" $(cd "$carpeta" && ls -- *.dll | tr 'A-Z' 'a-z' | tr '\n' ' ') "
for binario in "$carpeta"/sibra.exe "$carpeta"/*.dll; do
  importa=$("$OBJDUMP" -p "$binario" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
  [ -n "$importa" ] || falla "$(basename "$binario") no importa nada: ¿objdump lo leyó?"
  for dll in $importa; do
    case "$sistema$propios" in
      *" $dll "*) ;;
      *) case "$dll" in api-ms-win-*) ;; *) falla "$(basename "$binario") importa $dll, que ni es del sistema ni va en el paquete" ;; esac ;;
    esac
  done
done

z() { local r=${1//\//\\}; printf 'Z:%s' "$r"; }  # a Linux path as wine's programs see it
salida=$tmp/salida.txt
set +e
(cd "$tmp" && "$WINE" "$AYUDANTE" aviso "$(z "$carpeta/sibra.exe")" "$(z "$salida")" </dev/null >/dev/null 2>&1)
codigo=$?
set -e
[ "$codigo" = 101 ] || { cat "$salida" >&2; falla "sibra.exe del paquete terminó con $codigo en vez de 101"; }
grep -q 'no se pudo arrancar Sibra: ' "$salida" || { cat "$salida" >&2; falla "sin el mensaje de arranque"; }
grep -q 'no se pudo arrancar Sibra: ' "$salida.aviso" || falla "el aviso no dice el mensaje de arranque"
