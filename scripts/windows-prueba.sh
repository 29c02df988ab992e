#!/usr/bin/env bash
# The Windows build under Wine, against the private MariaDB (run by `windows.sh --probar`):
#  1. --version answers;
#  2. the window opens at its designed size (screenshot kept beside the zip);
#  3. an unattended "/c /v /p" from C:\LealtadQuirolan, with the point of sale in
#     C:\mesaclarapremium (the default), ends with status 0 and leaves both databases exactly as
#     the Linux build leaves a copy of the same data;
#  4. TLS: with the settings' CA file the link is encrypted (the cipher in the answer and the log);
#     another CA, and a server whose certificate names another server, are refused;
#  5. a second run of the same folder, while a first one works, is turned away with status 3.
#  6.-9. the console companion, and the setup program beside the zip installed and uninstalled
#     silently (scripts/windows-prueba-instalador.sh says what is checked).
#
#   scripts/windows-prueba.sh build-windows/LealtadQuirolan-<version>-win64.zip
#
# Wine's prefix is LQ_WINEPREFIX (by default the cache's wine folder): two runs at once need two.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
zip=$(realpath "${1:?the zip made by scripts/windows.sh}")
salida=$(dirname "$zip")
cache=${LQ_CACHE_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/lealtadquirolan-windows}
version=$(basename "$zip" | sed -n 's/^LealtadQuirolan-\(.*\)-win64\.zip$/\1/p')
cd "$raiz"

bash scripts/install-deps.sh wine64 x11-utils unzip
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=${LQ_WINEPREFIX:-$cache/wine} WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: the program needs neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree=;mshtml="
fallos=0
falla() { echo "FALLA: $*"; fallos=$((fallos + 1)); }
bien() { echo "bien: $*"; }

# A display of our own for Wine, and the private database server.
for n in $(seq 91 120); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
db=$raiz/.db/windows
limpia() {
    "$(dirname "$wine")/wineserver" -k 2> /dev/null || true
    kill "$xvfb" 2> /dev/null || true
    scripts/mariadb.sh stop "$db" || true
    scripts/mariadb.sh stop "$db-otro-nombre" 2> /dev/null || true
}
trap limpia EXIT
export DISPLAY=:$n
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
# The server offers TLS, with a CA of its own (the Linux build takes it opportunistically alike).
scripts/mariadb.sh start-tls "$db"
sql() { scripts/mariadb.sh sql "$db" --default-character-set=utf8mb4 "$@"; }

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== Wine: a new prefix in $WINEPREFIX (once)"
    "$wine" wineboot -i > /dev/null 2>&1
    "$(dirname "$wine")/wineserver" -w
fi
c=$WINEPREFIX/drive_c

# The program as a person would put it: the zip unpacked into C:\LealtadQuirolan.
rm -rf "$c/LealtadQuirolan" "$c/mesaclarapremium"
unzip -q "$zip" -d "$c"
mv "$c/LealtadQuirolan-$version-win64" "$c/LealtadQuirolan"
exe='C:\LealtadQuirolan\LealtadQuirolan.exe'

echo "== 1. --version"
respuesta=$("$wine" "$exe" --version 2>&1 | tr -d '\r')
if grep -q "$version" <<< "$respuesta"; then bien "--version: $respuesta"; else falla "--version answered: $respuesta"; fi

# The same generated data for both builds (the benchmark's generator, at a small size).
echo "== Datos: la misma copia para Linux y para Windows"
source bench/sql.sh
{ sql_base_nueva lq_w_gen_host schema/host.sql; sql_base_nueva lq_w_gen_plat schema/plataforma.sql
  sql_genera lq_w_gen_host lq_w_gen_plat 2000 3000 300 300 200; } | sql
tablas_de() { sql -N -B -e "SELECT table_name FROM information_schema.tables WHERE table_schema = '$1'"; }
{ sql_copia lq_w_gen_host lq_lin_host; sql_copia lq_w_gen_plat lq_lin_plat
  sql_copia lq_w_gen_host lq_win_host; sql_copia lq_w_gen_plat lq_win_plat; } | sql

# shellcheck source=scripts/carpeta-de-programa.sh
source scripts/carpeta-de-programa.sh
(umask 077
 mkdir -p "$c/mesaclarapremium"
 # No "Ruta de Mesaclara Premium": the default C:\mesaclarapremium must do.
 escribe_ini "$c/LealtadQuirolan/LealtadQuirolan.ini" lq_win_host lq_win_plat
 escribe_mesaclara "$c/mesaclarapremium/Mesaclara.ini"
 rm -rf "$db/linux" && mkdir -p "$db/linux/mesaclara"
 escribe_ini "$db/linux/LealtadQuirolan.ini" lq_lin_host lq_lin_plat "$db/linux/mesaclara"
 escribe_mesaclara "$db/linux/mesaclara/Mesaclara.ini")

echo "== 2. La ventana"
# In a subshell of its own: its end by wineserver -k below is expected, not a job to report.
("$wine" "$exe" > "$salida/ventana.log" 2>&1 || true) &
ventana=$!
titulo="Programa de Lealtad, Quirolan"
geometria=
for _ in $(seq 120); do
    id=$(xwininfo -root -tree 2> /dev/null | grep -F "\"$titulo" | head -1 | awk '{print $1}') || true
    if [ -n "$id" ]; then geometria=$(xwininfo -id "$id"); break; fi
    sleep 0.5
done
if [ -z "$geometria" ]; then
    falla "no window titled \"$titulo\" within 60 s (see $salida/ventana.log)"
else
    sleep 2 # drawn
    import -window root "$salida/ventana-wine.png"
    ancho=$(sed -n 's/^ *Width: //p' <<< "$geometria"); alto=$(sed -n 's/^ *Height: //p' <<< "$geometria")
    # 6135 x 6915 twips at Wine's 96 dots per inch, plus the frame and title bar a window manager
    # would add (Xvfb has none).
    if [ "$ancho" -ge 409 ] && [ "$ancho" -le 433 ] && [ "$alto" -ge 461 ] && [ "$alto" -le 511 ]; then
        bien "window ${ancho}x${alto} (designed: 409x461 and any frame); $salida/ventana-wine.png"
    else
        falla "window ${ancho}x${alto}, designed 409x461 plus frame; $salida/ventana-wine.png"
    fi
fi
"$(dirname "$wine")/wineserver" -k 2> /dev/null || true
wait "$ventana" 2> /dev/null || true

echo "== 3. /c /v /p: Windows (Wine) y Linux sobre los mismos datos"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target LealtadQuirolan > /dev/null
estado_lin=0
env -u DISPLAY build/app/LealtadQuirolan --carpeta "$db/linux" /c /v /p 2> /dev/null || estado_lin=$?
estado_win=0
"$wine" "$exe" /c /v /p > "$salida/corrida.log" 2>&1 || estado_win=$?
echo "   estado de salida: Linux $estado_lin, Windows $estado_win"
[ "$estado_win" -eq 0 ] && bien "Windows run exit status 0" \
    || falla "Windows run exit status $estado_win (log: $c/LealtadQuirolan/LealtadQuirolan.log)"
[ "$estado_lin" -eq "$estado_win" ] || falla "Linux ended with $estado_lin, Windows with $estado_win"

# Every row of every table, in key order, the database names aside.
vuelca() { mariadb-dump --no-defaults --socket="$db/sock" -uroot --skip-comments --skip-dump-date \
               --no-create-info --order-by-primary --skip-extended-insert --compact "$1"; }
for par in host plat; do
    vuelca "lq_lin_$par" > "$salida/linux-$par.sql"
    vuelca "lq_win_$par" > "$salida/windows-$par.sql"
    filas=$(grep -c '^INSERT' "$salida/windows-$par.sql" || true)
    if cmp -s "$salida/linux-$par.sql" "$salida/windows-$par.sql"; then
        bien "$par database: the same $filas rows after either build"
    else
        falla "$par database differs: diff $salida/linux-$par.sql $salida/windows-$par.sql"
        diff "$salida/linux-$par.sql" "$salida/windows-$par.sql" | head -20
    fi
done
echo "   bitácora de la corrida en Windows:"
tail -n 12 "$c/LealtadQuirolan/LealtadQuirolan.log" | tr -d '\r' | sed 's/^/   /'

echo "== 4. TLS con el certificado CA de la configuración"
# prueba_tls NAME CA_FILE EXPECTED_STATUS TEXT [DB_FOLDER]: --probar-conexion with "Requiere TLS=S"
# and the given CA file, against the private server or the one in DB_FOLDER.
prueba_tls() {
    local nombre=$1 ca=$2 esperado=$3 texto=$4 base=${5:-$db} estado=0 respuesta
    cp "$ca" "$c/LealtadQuirolan/ca-de-prueba.pem"
    (umask 077; db=$base escribe_ini "$c/LealtadQuirolan/LealtadQuirolan.ini" lq_win_host lq_win_plat
     printf 'Requiere TLS=S\nCertificado CA=C:\\LealtadQuirolan\\ca-de-prueba.pem\n' \
         >> "$c/LealtadQuirolan/LealtadQuirolan.ini")
    # The windowed program writes in Windows' ANSI code page.
    respuesta=$("$wine" "$exe" --probar-conexion 2>&1 | tr -d '\r' | iconv -f cp1252 -t utf-8) || estado=$?
    respuesta=$(grep -F "Base de datos remota" <<< "$respuesta" || echo "$respuesta")
    if [ "$estado" -eq "$esperado" ] && grep -qF -- "$texto" <<< "$respuesta"; then
        bien "$nombre: $respuesta"
    else
        falla "$nombre: status $estado (expected $esperado), answer: $respuesta"
    fi
}
prueba_tls "the settings' CA" "$db/tls/ca.pem" 0 "enlace cifrado (TLS "
prueba_tls "another CA" "$db/tls/otra-ca.pem" 1 "no se pudo verificar con el certificado CA"
# A server whose certificate, signed by its own CA, names another server: as if the platform's
# address led somewhere else.
LQ_TLS_NOMBRE=otro-servidor.ejemplo scripts/mariadb.sh start-tls "$db-otro-nombre"
printf 'CREATE DATABASE IF NOT EXISTS lq_win_plat;\n' | scripts/mariadb.sh sql "$db-otro-nombre"
prueba_tls "another server's name" "$db-otro-nombre/tls/ca.pem" 1 "no es para el nombre \"127.0.0.1\"" \
    "$db-otro-nombre"
scripts/mariadb.sh stop "$db-otro-nombre"
# A run over the verified link: the log names the cipher.
prueba_tls "the CA again, for the run" "$db/tls/ca.pem" 0 "enlace cifrado (TLS "
estado=0
"$wine" "$exe" /p > /dev/null 2>&1 || estado=$?
cifrado=$(tr -d '\r' < "$c/LealtadQuirolan/LealtadQuirolan.log" | grep -oE "TLS con cifrado [A-Za-z0-9_-]+" | tail -1 || true)
if [ "$estado" -eq 0 ] && [ -n "$cifrado" ]; then
    bien "/p over TLS, status 0; the log: \"$cifrado\""
else
    falla "/p over TLS: status $estado, no cipher in the log"
fi

echo "== 5. Una corrida a la vez en la misma carpeta"
# The host database behind a proxy that delays every packet, so that the first run is still at
# work when the second starts; the second must be turned away by the run lock (status 3), not by
# the database's lock after it has begun.
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target lq_proxy > /dev/null
puerto_lento=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
build/bench/lq_proxy --escucha "$puerto_lento" --destino "127.0.0.1:$(cat "$db/port")" --retardo 300 &
proxy=$!
(umask 077; escribe_ini "$c/LealtadQuirolan/LealtadQuirolan.ini" lq_win_host lq_win_plat
 escribe_mesaclara "$c/mesaclarapremium/Mesaclara.ini"
 sed -i "s/^MySQLPuerto=.*/MySQLPuerto=$puerto_lento/" "$c/mesaclarapremium/Mesaclara.ini")
rm -f "$c/LealtadQuirolan/LealtadQuirolan.lock"
primera=0
("$wine" "$exe" /p > /dev/null 2>&1) & primer=$!
for _ in $(seq 200); do [ -s "$c/LealtadQuirolan/LealtadQuirolan.lock" ] && break; sleep 0.1; done
segunda=0
"$wine" "$exe" /p > "$salida/segunda.log" 2>&1 || segunda=$?
viva=no; kill -0 "$primer" 2> /dev/null && viva=yes
wait "$primer" || primera=$?
kill "$proxy" 2> /dev/null || true
escribe_mesaclara "$c/mesaclarapremium/Mesaclara.ini"
if [ "$segunda" -eq 3 ] && [ "$viva" = yes ] && [ "$primera" -eq 0 ]; then
    bien "the second run was turned away with status 3 while the first worked; the first ended with 0"
else
    falla "second run status $segunda (expected 3), first still working then: $viva, first status $primera"
    tail -n 5 "$c/LealtadQuirolan/LealtadQuirolan.log" | tr -d '\r' | sed 's/^/   /'
fi

# --- The console companion and the setup program -----------------------------------------------
# shellcheck source=scripts/windows-prueba-instalador.sh
source scripts/windows-prueba-instalador.sh
prueba_de_la_consola
prueba_del_instalador
# -------------------------------------------------------------------------------------------------

echo
if [ "$fallos" -eq 0 ]; then echo "Prueba en Wine: todo bien"; else echo "Prueba en Wine: $fallos fallas"; exit 1; fi
