#!/usr/bin/env bash
# Quick self-check of lq_proxy against the private MariaDB: the delay shows in the time of a
# query, the control file cuts a running query and refuses new connections until "sigue", and
# --corta-tras-bytes cuts a connection once that many bytes went to the server.
#
#   bench/check_proxy.sh [BUILD_DIR]        (default build-bench-run; builds lq_proxy there)
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD
build=${1:-${LQ_BUILD_DIR:-build-bench-run}}
db=$raiz/.db/bench
retardo=100

[ -x "$build/bench/lq_proxy" ] || {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2 --target lq_proxy >/dev/null
}
proxy=$build/bench/lq_proxy

ya_corria=no
[ -f "$db/pid" ] && kill -0 "$(cat "$db/pid")" 2>/dev/null && ya_corria=si
scripts/mariadb.sh start "$db"
puerto_db=$(cat "$db/port")

tmp=$(mktemp -d)
pids=()
limpia() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
    [ "$ya_corria" = si ] || scripts/mariadb.sh stop "$db"
}
trap limpia EXIT

# The password reaches the client through an owner-only option file, never the command line.
(umask 077; printf '[client]\nuser=lq\npassword=%s\nhost=127.0.0.1\n' "$(cat "$db/password")" >"$tmp/cliente.cnf")
cliente() { mariadb --defaults-file="$tmp/cliente.cnf" --port="$1" -N -B "${@:2}"; }

# Starts a proxy in the background and sets $puerto to the port it printed.
arranca_proxy() {
    local salida=$tmp/proxy$RANDOM
    "$proxy" --escucha 0 --destino "127.0.0.1:$puerto_db" "$@" >"$salida" 2>>"$tmp/proxy.err" &
    pids+=($!)
    for _ in $(seq 1 100); do grep -q escuchando "$salida" 2>/dev/null && break; sleep 0.05; done
    puerto=$(awk '/escuchando/ {print $2}' "$salida")
    [ -n "$puerto" ] || { echo "lq_proxy no arrancó"; cat "$tmp/proxy.err"; exit 1; }
}

ms() { echo $(( $(date +%s%N) / 1000000 )); }
fallos=0
bien=0
resultado() { if [ "$1" = ok ]; then echo "  ok:    $2"; bien=$((bien + 1)); else echo "  FALLA: $2"; fallos=$((fallos + 1)); fi; }

echo "1. Retardo (${retardo} ms por sentido; un viaje de ida y vuelta cuesta $((2 * retardo)) ms)"
# Five statements on one connection: the handshake and each statement pay a round trip.
consulta='select 1; select 2; select 3; select 4; select 5;'
t0=$(ms); cliente "$puerto_db" -e "$consulta" >/dev/null; directo=$(( $(ms) - t0 ))
arranca_proxy --retardo "$retardo" --cuenta "$tmp/cuenta"
t0=$(ms); cliente "$puerto" -e "$consulta" >"$tmp/r1"; conretardo=$(( $(ms) - t0 ))
sleep 0.1
viajes=$(awk '$1 == "viajes" { print $2 }' "$tmp/cuenta")
echo "  directo: ${directo} ms   por el proxy: ${conretardo} ms   viajes contados: $viajes"
[ "$viajes" -ge 6 ] && [ "$viajes" -le 8 ] && resultado ok "cuenta un viaje por sentencia, más el saludo y la despedida" \
    || resultado falla "viajes contados: $viajes"
[ "$(tr '\n' ' ' <"$tmp/r1")" = "1 2 3 4 5 " ] && resultado ok "las respuestas llegan enteras y en orden" \
    || resultado falla "respuestas: $(cat "$tmp/r1")"
[ "$conretardo" -ge $((5 * 2 * retardo)) ] && resultado ok "al menos 5 viajes de $((2 * retardo)) ms" \
    || resultado falla "demasiado rápido para el retardo"
# Two connections at once must not wait for each other.
t0=$(ms)
cliente "$puerto" -e 'select 1' >/dev/null & a=$!
cliente "$puerto" -e 'select 1' >/dev/null & b=$!
wait $a $b
dos=$(( $(ms) - t0 ))
t0=$(ms); cliente "$puerto" -e 'select 1' >/dev/null; una=$(( $(ms) - t0 ))
echo "  una conexión: ${una} ms   dos a la vez: ${dos} ms"
[ "$dos" -lt $((una + una / 2 + 50)) ] && resultado ok "las conexiones no se ponen en fila" \
    || resultado falla "dos conexiones tardan como si fueran en fila"
# A large answer arrives whole.
grande=$(cliente "$puerto" -e 'select length(repeat("x", 3000000)), md5(repeat("ñ", 500000))')
esperado=$(cliente "$puerto_db" -e 'select length(repeat("x", 3000000)), md5(repeat("ñ", 500000))')
[ "$grande" = "$esperado" ] && resultado ok "una respuesta grande llega igual" || resultado falla "respuesta grande distinta"

echo "2. Corte por archivo de control"
control=$tmp/control
echo sigue >"$control"
arranca_proxy --control "$control"
t0=$(ms)
( rc=0; cliente "$puerto" -e 'select sleep(5)' >"$tmp/c.out" 2>"$tmp/c.err" || rc=$?; echo $rc >"$tmp/c.rc" ) &
espera=$!
sleep 1
echo corta >"$control"
wait $espera || true
corte=$(( $(ms) - t0 ))
echo "  la consulta de 5 s terminó a los ${corte} ms: $(tail -n1 "$tmp/c.err" | head -c 120)"
[ "$(cat "$tmp/c.rc")" != 0 ] && [ "$corte" -lt 4000 ] && resultado ok "la conexión abierta se corta en seguida" \
    || resultado falla "la conexión no se cortó"
if cliente "$puerto" -e 'select 1' >/dev/null 2>"$tmp/n.err"; then
    resultado falla "una conexión nueva pasó con el enlace cortado"
else
    resultado ok "rehúsa conexiones nuevas mientras dice corta ($(tail -n1 "$tmp/n.err" | head -c 80))"
fi
echo sigue >"$control"
sleep 0.2
[ "$(cliente "$puerto" -e 'select 7' 2>&1)" = 7 ] && resultado ok "con sigue vuelve a dejar pasar" \
    || resultado falla "no volvió a dejar pasar"

echo "3. Corte tras N bytes hacia el servidor"
control2=$tmp/control2
echo sigue >"$control2"
# The handshake sends a few hundred bytes; a 20 kB statement crosses the limit in its middle.
arranca_proxy --corta-tras-bytes 4000 --control "$control2"
relleno=$(head -c 20000 /dev/zero | tr '\0' a)
if cliente "$puerto" -e "select length('$relleno')" >/dev/null 2>"$tmp/b.err"; then
    resultado falla "la sentencia larga pasó entera"
else
    resultado ok "cortada a media sentencia ($(tail -n1 "$tmp/b.err" | head -c 80))"
fi
[ "$(tr -d '[:space:]' <"$control2")" = corta ] && resultado ok "el archivo de control queda en corta" \
    || resultado falla "el archivo de control no dice corta"
grep 'cortadas' "$tmp/proxy.err" | sed 's/^/  /'
echo sigue >"$control2"
sleep 0.2
[ "$(cliente "$puerto" -e 'select 8' 2>&1)" = 8 ] && resultado ok "un solo corte: después pasa todo" \
    || resultado falla "después del corte no pasa"

echo "check_proxy: $bien passed, $fallos failed"
[ "$fallos" -eq 0 ]
