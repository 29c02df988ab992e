#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts a private MariaDB with a demo host POS
# database and a demo platform database, writes a program folder for them, and runs the program:
# the window where there is a display, otherwise the routine jobs "/c /v /p" unattended.
# Prints the log lines of the run and stops the server at the end.
#
#   scripts/run.sh              (LQ_BUILD_DIR chooses another build folder than "build")
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD

scripts/install-deps.sh
build=${LQ_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target LealtadQuirolan
programa=$raiz/$build/app/LealtadQuirolan

db=$raiz/.db/demo
scripts/mariadb.sh start "$db"
trap 'scripts/mariadb.sh stop "$db"' EXIT

# Fresh demo databases at every run, so the demo always starts from the same rows.
crea_base() { # name, schema, demo rows
    {
        echo "DROP DATABASE IF EXISTS $1; CREATE DATABASE $1 CHARACTER SET utf8mb4; USE $1;"
        cat "schema/$2"
        if [ -f "schema/$3" ]; then cat "schema/$3"; fi
    } | scripts/mariadb.sh sql "$db"
}
crea_base mesaclara_demo host.sql demo_host.sql
crea_base quirolan_demo plataforma.sql demo_plataforma.sql

# The program folder: its settings file in plain text (the program enciphers it at its first
# start) and a host installation folder. The password goes into the files through here-documents,
# never onto a command line.
carpeta=$db/programa
mkdir -p "$carpeta/mesaclara"
chmod 700 "$carpeta"
puerto=$(cat "$db/port")
password=$(<"$db/password")
umask 077
cat >"$carpeta/LealtadQuirolan.ini" <<INI
[Configuración]
Ruta de Mesaclara Premium=$carpeta/mesaclara
Base de datos a usar=mesaclara_demo
Segundos de espera de las bases de datos=120

[Conexión remota]
Servidor=127.0.0.1
Base de datos=quirolan_demo
Usuario=lq
Puerto=$puerto
Password=$password
Info. encriptada=N
INI
cat >"$carpeta/mesaclara/Mesaclara.ini" <<INI
[Mesaclara Premium]
servidor=127.0.0.1
MySQLServer=127.0.0.1
MySQLPuerto=$puerto
MySQLUsuario=lq
MySQLPassword=$password
INI
unset password

log=$carpeta/LealtadQuirolan.log
antes=0
if [ -f "$log" ]; then antes=$(wc -l <"$log"); fi

estado=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Abriendo la ventana (carpeta del programa: $carpeta)"
    LQ_CARPETA=$carpeta "$programa" || estado=$?
else
    echo "Sin pantalla: LealtadQuirolan /c /v /p (carpeta del programa: $carpeta)"
    # Its standard error repeats the log lines, which are printed below.
    LQ_CARPETA=$carpeta "$programa" /c /v /p 2>/dev/null || estado=$?
fi

echo
echo "Bitácora de la corrida ($log):"
if [ -f "$log" ]; then tail -n +"$((antes + 1))" "$log"; fi
# 4: every job ended, and the demo's counter-sale ticket was skipped as the log says.
if [ "$estado" -eq 4 ]; then
    echo "Estado de salida: 4 (los trabajos terminaron; las filas omitidas están en la bitácora)"
    exit 0
fi
echo "Estado de salida: $estado"
exit "$estado"
