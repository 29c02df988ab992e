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

# The program folder: its settings file and a host installation folder.
carpeta=$db/programa
mkdir -p "$carpeta/mesaclara"
chmod 700 "$carpeta"
# shellcheck source=scripts/carpeta-de-programa.sh
source scripts/carpeta-de-programa.sh
umask 077
escribe_ini "$carpeta/LealtadQuirolan.ini" mesaclara_demo quirolan_demo "$carpeta/mesaclara"
escribe_mesaclara "$carpeta/mesaclara/Mesaclara.ini"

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
