#!/usr/bin/env bash
# The Windows package: scripts/paquete-windows makes the zip; it holds sibra.exe, the DLLs it loads and
# the licences; sibra.exe and every DLL in it import only system DLLs and each other; and the program
# unpacked alone in a folder starts under wine and takes its start-up error path (wine has no WebView2
# runtime), so nothing it needs is missing from the zip.
#   paquete_windows_test.sh BUILD_DIR OBJDUMP WINE
set -euo pipefail
BUILD=$1 OBJDUMP=$2 WINE=$3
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
  licencias/brotli.txt licencias/OFL-space-grotesk.txt licencias/OFL-jetbrains-mono.txt)
if grep -q '^SIBRA_WEBVIEW2:INTERNAL=ON' "$BUILD/CMakeCache.txt"; then
  esperados+=(WebView2Loader.dll licencias/WebView2-LICENSE.txt licencias/WebView2-NOTICE.txt)
fi
for f in "${esperados[@]}"; do [ -s "$carpeta/$f" ] || falla "el paquete no trae $f"; done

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

salida=$tmp/salida.txt
set +e
(cd "$tmp" && "$WINE" "$carpeta/sibra.exe" >"$salida" 2>&1 </dev/null)
codigo=$?
set -e
[ "$codigo" = 101 ] || { cat "$salida" >&2; falla "sibra.exe del paquete terminó con $codigo en vez de 101"; }
grep -q 'no se pudo arrancar Sibra: ' "$salida" || { cat "$salida" >&2; falla "sin el mensaje de arranque"; }
