#!/usr/bin/env bash
# scripts/paquete-windows refuses a build without the WebView2 view: a build tree whose cache says it had
# no SDK, and one whose sibra.exe does not say it carries the view. Each time: exit 1, the message that
# says what is missing and how to get it, and no zip.
#   paquete_sin_sdk_test.sh BUILD_DIR AYUDANTE_EXE
set -euo pipefail
BUILD=$1 AYUDANTE=$2
FUENTES=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
falla() { echo "FALLO: $*" >&2; exit 1; }

# A build tree: the cache lines the script reads, the program and the DLLs beside it.
arbol() {  # arbol DIR SDK EXE
  mkdir -p "$1/src"
  grep -E '^CMAKE_PROJECT_VERSION:STATIC=' "$BUILD/CMakeCache.txt" >"$1/CMakeCache.txt"
  echo "SIBRA_WEBVIEW2:INTERNAL=$2" >>"$1/CMakeCache.txt"
  cp "$3" "$1/src/sibra.exe"
  cp "$BUILD"/src/*.dll "$1/src/"
  touch "$1/src/WebView2Loader.dll"
}
arbol "$tmp/sin-sdk" OFF "$BUILD/src/sibra.exe"
arbol "$tmp/sustituta" ON "$AYUDANTE"

for caso in sin-sdk sustituta; do
  mkdir "$tmp/destino-$caso"
  set +e
  "$FUENTES/scripts/paquete-windows" "$tmp/$caso" "$tmp/destino-$caso" >"$tmp/salida" 2>"$tmp/error"
  codigo=$?
  set -e
  [ "$codigo" = 1 ] || falla "$caso: terminó con $codigo en vez de 1"
  for texto in "no se hace el paquete para Windows" "no lleva la vista WebView2" "deps/webview2" \
      "instala la orden dotnet y ejecuta scripts/install-deps" "Microsoft.Web.WebView2 1.0." "README"; do
    grep -qF "$texto" "$tmp/error" || { cat "$tmp/error" >&2; falla "$caso: el mensaje no dice «$texto»"; }
  done
  [ ! -s "$tmp/salida" ] || falla "$caso: escribió una ruta: $(cat "$tmp/salida")"
  [ -z "$(ls -A "$tmp/destino-$caso")" ] || falla "$caso: dejó $(ls "$tmp/destino-$caso")"
done
