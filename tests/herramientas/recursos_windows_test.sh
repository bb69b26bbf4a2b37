#!/usr/bin/env bash
# generar_recursos windows: the resource script of sibra.exe from sibra.conf.json and icons/icon.ico, and
# a build that fails with its reason when the icon group is not six 32-bit images of 16 to 256 px.
#   recursos_windows_test.sh GENERADOR FUENTES
set -euo pipefail
GENERADOR=$1 FUENTES=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
falla() { echo "FALLO: $*" >&2; exit 1; }

"$GENERADOR" windows "$tmp/bien.rc" "$FUENTES/sibra.conf.json" "$FUENTES" "WebView2 1.0.3719.77"
for linea in '1 ICON "'"$FUENTES"'/icons/icon.ico"' 'FILEVERSION 1,0,5,0' 'PRODUCTVERSION 1,0,5,0' \
    'VALUE "CompanyName", "telmora"' 'VALUE "FileDescription", "Sibra"' 'VALUE "FileVersion", "1.0.5"' \
    'VALUE "ProductName", "Sibra"' 'VALUE "ProductVersion", "1.0.5"' 'VALUE "VistaWeb", "WebView2 1.0.3719.77"'; do
  grep -qF "$linea" "$tmp/bien.rc" || { cat "$tmp/bien.rc" >&2; falla "falta «$linea»"; }
done

# Each case: a copy of the icon with some bytes changed, and the reason the tool must give.
parchear() {  # parchear ARCHIVO DESPLAZAMIENTO BYTE
  printf "\\x$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
primera=$(od -An -tu4 -j18 -N4 "$FUENTES/icons/icon.ico" | tr -d ' ')  # where the first image starts
casos=("4 05|hacen falta las imágenes de 16, 24, 32, 48, 64 y 256 px"
       "$((primera + 14)) 08|no es de 32 bits"
       "6 11|el tamaño no coincide")
for caso in "${casos[@]}"; do
  cambio=${caso%%|*} motivo=${caso#*|}
  rm -rf "$tmp/raiz" && mkdir -p "$tmp/raiz/icons"
  cp "$FUENTES/icons/icon.ico" "$tmp/raiz/icons/icon.ico"
  parchear "$tmp/raiz/icons/icon.ico" $cambio
  if "$GENERADOR" windows "$tmp/mal.rc" "$FUENTES/sibra.conf.json" "$tmp/raiz" sustituta 2>"$tmp/error"; then
    falla "aceptó el icono con el cambio $cambio"
  fi
  grep -qF "$motivo" "$tmp/error" || { cat "$tmp/error" >&2; falla "con el cambio $cambio no dice «$motivo»"; }
  [ ! -e "$tmp/mal.rc" ] || falla "con el cambio $cambio escribió el recurso"
done
