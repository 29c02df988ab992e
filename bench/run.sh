#!/usr/bin/env bash
# The benchmark: generates reproducible data in the private MariaDB, runs the three routine jobs
# of LealtadQuirolan unattended ("/c", "/v", "/p", each on its own), the same work as plain bulk
# SQL on the same server (the reference), and optionally the jobs again with the platform behind
# lq_proxy with a delay. Prints rows, time, rows per second, statements per database, peak
# memory, and the ratios beside their targets.
#
#   bench/run.sh [--clientes N] [--tickets N] [--bonos N] [--ajustes N] [--promociones N]
#                [--escala F] [--retardo MS] [--repite N] [--trabajos "/c /v /p"] [--bonos-simples N]
#
# --escala multiplies every size (0.01 gives a hundredth). --retardo MS delays every chunk of
# the platform link by MS in each direction (a round trip costs 2*MS). --repite N runs every
# series (jobs, reference, jobs with delay) N times on fresh copies of the data and keeps each
# one's fastest time, so that other work on the machine weighs less on the ratios. --trabajos
# limits the jobs measured (e.g. "/c" for a run with millions of customers). Beside the three
# jobs it measures: "/c" again over customers the host already has (the rerun after a failure,
# marker back to 0) against the same bulk INSERT ... NOT EXISTS; and "/v" bringing --bonos-simples
# bonuses (default 5000, 0 skips it) into a host whose statement keys are single columns. Every
# figure with a target is printed beside it at the end. Environment:
# LQ_BUILD_DIR (default build-bench-run), LQ_BENCH_LIMITE (seconds a job may take, default 10800),
# LQ_BENCH_DB (the server's folder, default .db/bench).
#
# Statements are the server's per-user counters (userstat): queries and executions of prepared
# statements, connection set-up included. A prepared statement's prepare and reset are round
# trips too but not counted there; the latency mode also prints the round trips lq_proxy saw.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD

clientes=100000 tickets=100000 bonos=10000 ajustes=10000 promociones=5000
escala=1 retardo=0 repite=1 trabajos_pedidos="/c /v /p" bonos_simples=5000
while [ $# -gt 0 ]; do
    case "$1" in
    --clientes) clientes=$2; shift 2 ;;
    --tickets) tickets=$2; shift 2 ;;
    --bonos) bonos=$2; shift 2 ;;
    --ajustes) ajustes=$2; shift 2 ;;
    --promociones) promociones=$2; shift 2 ;;
    --escala) escala=$2; shift 2 ;;
    --retardo) retardo=$2; shift 2 ;;
    --repite) repite=$2; shift 2 ;;
    --trabajos) trabajos_pedidos=$2; shift 2 ;;
    --bonos-simples) bonos_simples=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "run.sh: opción desconocida: $1" >&2; exit 2 ;;
    esac
done
for v in "$clientes" "$tickets" "$bonos" "$ajustes" "$promociones" "$retardo" "$repite" "$bonos_simples"; do
    [[ "$v" =~ ^[0-9]+$ ]] || { echo "run.sh: se esperaba un número entero: $v" >&2; exit 2; }
done
read -r -a trabajos <<<"$trabajos_pedidos"
for sw in "${trabajos[@]}"; do
    case "$sw" in /c | /v | /p) ;; *) echo "run.sh: trabajo desconocido: $sw" >&2; exit 2 ;; esac
done
hay() { [[ " ${trabajos[*]} " == *" $1 "* ]]; }
[[ "$escala" =~ ^[0-9]*\.?[0-9]+$ ]] || { echo "run.sh: --escala espera un número: $escala" >&2; exit 2; }
por_escala() { awk -v n="$1" -v f="$escala" 'BEGIN { r = int(n * f + 0.5); if (n > 0 && r < 1) r = 1; print r }'; }
clientes=$(por_escala "$clientes"); tickets=$(por_escala "$tickets"); bonos=$(por_escala "$bonos")
ajustes=$(por_escala "$ajustes"); promociones=$(por_escala "$promociones")

build=${LQ_BUILD_DIR:-build-bench-run}
limite=${LQ_BENCH_LIMITE:-10800}
db=${LQ_BENCH_DB:-$raiz/.db/bench}
carpeta=$db/programa

scripts/install-deps.sh
echo "== Compilando en $build"
bitacora_cmake=$(mktemp)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$bitacora_cmake" 2>&1 \
    || { cat "$bitacora_cmake" >&2; exit 1; }
cmake --build "$build" -j2 --target lq_proxy >>"$bitacora_cmake" 2>&1 \
    || { tail -30 "$bitacora_cmake" >&2; exit 1; }
programa=$raiz/$build/app/LealtadQuirolan
hay_programa=si
if ! cmake --build "$build" -j2 --target LealtadQuirolan >>"$bitacora_cmake" 2>&1; then
    hay_programa=no
    echo "AVISO: el programa no compiló (ver $bitacora_cmake); solo se mide la referencia."
fi
[ "$hay_programa" = no ] || rm -f "$bitacora_cmake"
proxy=$raiz/$build/bench/lq_proxy

echo "== MariaDB privada en .db/bench"
ya_corria=no
[ -f "$db/pid" ] && kill -0 "$(cat "$db/pid")" 2>/dev/null && ya_corria=si
scripts/mariadb.sh start "$db"
puerto_db=$(cat "$db/port")
sql() { scripts/mariadb.sh sql "$db" --default-character-set=utf8mb4 "$@"; }
valor() { sql -N -B -e "$1"; }
tablas_de() { valor "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = '$1' ORDER BY 1"; }
# shellcheck source=bench/sql.sh
source "$raiz/bench/sql.sh"

tmp=$(mktemp -d)
pid_proxy=
limpia() {
    [ -z "$pid_proxy" ] || kill "$pid_proxy" 2>/dev/null || true
    rm -rf "$tmp"
    # The data stays in .db/bench for a look afterwards; the server only if it was already up.
    [ "$ya_corria" = si ] || scripts/mariadb.sh stop "$db"
}
trap limpia EXIT

# Each database behind its own user, so the server's per-user counters tell the two apart.
# The password goes through standard input only.
sql <<SQL
SET GLOBAL userstat = 1;
CREATE USER IF NOT EXISTS 'lq_host'@'127.0.0.1' IDENTIFIED BY '$(cat "$db/password")';
CREATE USER IF NOT EXISTS 'lq_plat'@'127.0.0.1' IDENTIFIED BY '$(cat "$db/password")';
ALTER USER 'lq_host'@'127.0.0.1' IDENTIFIED BY '$(cat "$db/password")';
ALTER USER 'lq_plat'@'127.0.0.1' IDENTIFIED BY '$(cat "$db/password")';
GRANT ALL PRIVILEGES ON \`lq_host\`.* TO 'lq_host'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`lq_plat\`.* TO 'lq_plat'@'127.0.0.1';
SQL

echo "== Generando datos: $clientes clientes, $tickets tickets, $bonos bonos, $ajustes ajustes, $promociones promociones"
t0=$(date +%s%N)
{ sql_base_nueva lq_gen_host schema/host.sql; sql_base_nueva lq_gen_plat schema/plataforma.sql; } | sql
sql_genera lq_gen_host lq_gen_plat "$clientes" "$tickets" "$bonos" "$ajustes" "$promociones" | sql
echo "   listo en $(( ($(date +%s%N) - t0) / 1000000 )) ms"

# Rows each job walks: the customers above the marker, the bonuses, adjustments and tickets since
# the date marker, the promotions.
filas_c=$(valor "SELECT COUNT(*) FROM lq_gen_plat.clientes")
filas_v=$(valor "SELECT (SELECT COUNT(*) FROM lq_gen_plat.log_saldos WHERE Adicional = 1)
  + (SELECT COUNT(*) FROM lq_gen_host.edoctapuntos WHERE Ticket = 0)
  + (SELECT COUNT(*) FROM lq_gen_host.tickets WHERE (Puntos <> 0 OR PuntosUsados <> 0) AND Cliente <> '')")
filas_p=$(valor "SELECT COUNT(*) FROM lq_gen_plat.promociones")

restaura() { # HOST PLATAFORMA [ORIGEN_HOST ORIGEN_PLATAFORMA]: fresh copies of the generated data
    { sql_copia "${3:-lq_gen_host}" "$1"; sql_copia "${4:-lq_gen_plat}" "$2"; } | sql
}

# The program folder: settings file and the host installation's own file. Rewritten before each
# series because the program enciphers the settings at its first start.
escribe_carpeta() { # PUERTO_PLATAFORMA
    mkdir -p "$carpeta/mc"
    chmod 700 "$db" "$carpeta" "$carpeta/mc"
    local pw
    pw=$(cat "$db/password")
    (
        umask 077
        cat >"$carpeta/LealtadQuirolan.ini" <<INI
[Conexión remota]
Servidor=127.0.0.1
Base de datos=lq_plat
Usuario=lq_plat
Puerto=$1
Password=$pw
Info. encriptada=N

[Configuración]
Ruta de Mesaclara Premium=$carpeta/mc
Base de datos a usar=lq_host
INI
        cat >"$carpeta/mc/Mesaclara.ini" <<INI
[Mesaclara Premium]
servidor=127.0.0.1
MySQLServer=127.0.0.1
MySQLPuerto=$puerto_db
MySQLUsuario=lq_host
MySQLPassword=$pw
INI
    )
}

declare -A seg filas plat host mem rc viajes_plat
viajes() { awk '$1 == "viajes" { print $2 }' "$tmp/cuenta" 2>/dev/null || echo 0; }
filas[/c]=$filas_c filas[/v]=$filas_v filas[/p]=$filas_p

# corre SERIE SWITCH: one unattended run, timed, with its statements and peak memory.
corre() {
    local serie=$1 sw=$2 t0 t1 codigo=0
    sql -e "FLUSH USER_STATISTICS"
    t0=$(date +%s%N)
    (cd "$carpeta" && timeout "$limite" /usr/bin/time -f %M -o "$tmp/mem" \
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LQ_CARPETA="$carpeta" "$programa" "$sw" \
        >"$tmp/salida" 2>&1) || codigo=$?
    t1=$(date +%s%N)
    local s
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    echo "   $sw: $s s"
    if [ "$codigo" -ne 0 ]; then
        echo "   $sw terminó con código $codigo; últimas líneas:"
        tail -5 "$tmp/salida" | sed 's/^/     /'
    fi
    # Memory: the largest peak of any repetition.
    local m
    m=$(awk '/^[0-9]+$/ { printf "%.1f", $1 / 1024 }' "$tmp/mem" 2>/dev/null)
    if [ -z "${mem[$serie$sw]:-}" ] || awk -v a="${mem[$serie$sw]}" -v b="$m" 'BEGIN { exit !(b > a) }'; then
        mem[$serie$sw]=$m
    fi
    # Time: a later repetition counts only when it succeeded and was faster, or the kept one failed.
    if [ -n "${seg[$serie$sw]:-}" ] && [ "${rc[$serie$sw]}" = 0 ] &&
        { [ "$codigo" -ne 0 ] || awk -v a="${seg[$serie$sw]}" -v b="$s" 'BEGIN { exit !(a <= b) }'; }; then
        return 0
    fi
    seg[$serie$sw]=$s
    rc[$serie$sw]=$codigo
    for u in plat host; do
        local n
        n=$(valor "SELECT IFNULL(SUM(SELECT_COMMANDS + UPDATE_COMMANDS + OTHER_COMMANDS), 0)
                   FROM information_schema.USER_STATISTICS WHERE USER = 'lq_$u'")
        if [ "$u" = plat ]; then plat[$serie$sw]=$n; else host[$serie$sw]=$n; fi
    done
}

corre_referencia() { # SERIE SWITCH FUNCION
    local t0 t1
    t0=$(date +%s%N)
    "$3" lq_ref_host lq_ref_plat | sql
    t1=$(date +%s%N)
    local s
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    echo "   $2: $s s"
    if [ -z "${seg[$1$2]:-}" ] || awk -v a="${seg[$1$2]}" -v b="$s" 'BEGIN { exit !(b < a) }'; then
        seg[$1$2]=$s
    fi
}
declare -A funcion_ref=([/c]=sql_ref_clientes [/v]=sql_ref_ventas [/p]=sql_ref_promociones)

if [ "$hay_programa" = si ]; then
    echo "== Trabajos sin retardo"
    rm -f "$carpeta/LealtadQuirolan.log"
    for _ in $(seq 1 "$repite"); do
        restaura lq_host lq_plat
        escribe_carpeta "$puerto_db"
        for sw in "${trabajos[@]}"; do corre directo "$sw"; done
        if hay /c; then
            echo "   (otra vez, sobre clientes que el host ya tiene)"
            sql_para_releer lq_host | sql
            corre releer /c
        fi
    done
fi

echo "== Referencia en SQL masivo"
for _ in $(seq 1 "$repite"); do
    restaura lq_ref_host lq_ref_plat
    for sw in "${trabajos[@]}"; do corre_referencia ref "$sw" "${funcion_ref[$sw]}"; done
    if hay /c; then
        sql_para_releer lq_ref_host | sql
        corre_referencia refreleer /c sql_ref_clientes
    fi
done

iguales=-
if [ "$hay_programa" = si ]; then
    sql_huella lq_host lq_plat | sql -N -B >"$tmp/huella_trabajo"
    sql_huella lq_ref_host lq_ref_plat | sql -N -B >"$tmp/huella_ref"
    if cmp -s "$tmp/huella_trabajo" "$tmp/huella_ref"; then iguales=sí; else iguales=NO; fi
fi

if [ "$retardo" -gt 0 ] && [ "$hay_programa" = si ]; then
    echo "== Trabajos con la plataforma tras lq_proxy, ${retardo} ms por sentido"
    "$proxy" --escucha 0 --destino "127.0.0.1:$puerto_db" --retardo "$retardo" --cuenta "$tmp/cuenta" >"$tmp/proxy" 2>"$tmp/proxy.err" &
    pid_proxy=$!
    for _ in $(seq 1 100); do grep -q escuchando "$tmp/proxy" && break; sleep 0.05; done
    puerto_proxy=$(awk '/escuchando/ { print $2 }' "$tmp/proxy")
    [ -n "$puerto_proxy" ] || { echo "lq_proxy no arrancó" >&2; cat "$tmp/proxy.err" >&2; exit 1; }
    for _ in $(seq 1 "$repite"); do
        restaura lq_host lq_plat
        escribe_carpeta "$puerto_proxy"
        for sw in "${trabajos[@]}"; do
            antes=$(viajes)
            corre retardo "$sw"
            sleep 0.1 # the proxy rewrites its counts every 20 ms
            viajes_plat[$sw]=$(($(viajes) - antes))
        done
    done
    kill "$pid_proxy" 2>/dev/null || true
    pid_proxy=
fi

if [ "$bonos_simples" -gt 0 ] && hay /v; then
    # Bonuses only, customers already in the host (so that the balances move), keys single columns.
    clientes_simples=$((clientes < 100000 ? clientes : 100000))
    echo "== $bonos_simples bonos hacia un host con claves de una sola columna ($clientes_simples clientes)"
    {
        sql_base_nueva lq_gen_cs_host schema/host.sql; sql_base_nueva lq_gen_cs_plat schema/plataforma.sql
        sql_claves_simples lq_gen_cs_host lq_gen_cs_plat
    } | sql
    {
        sql_genera lq_gen_cs_host lq_gen_cs_plat "$clientes_simples" 0 "$bonos_simples" 0 0
        sql_ref_clientes lq_gen_cs_host lq_gen_cs_plat
    } | sql
    for _ in $(seq 1 "$repite"); do
        if [ "$hay_programa" = si ]; then
            restaura lq_host lq_plat lq_gen_cs_host lq_gen_cs_plat
            escribe_carpeta "$puerto_db"
            corre simples /v
        fi
        restaura lq_ref_host lq_ref_plat lq_gen_cs_host lq_gen_cs_plat
        corre_referencia refsimples /v sql_ref_ventas
    done
fi

divide() { awk -v a="$1" -v b="$2" -v f="${3:-%.2f}" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print "-"; else printf f, a / b }'; }
# meta VALOR LIMITE: "sí" when the figure is within its target, "NO" when not, "-" when not measured.
meta() { awk -v v="$1" -v l="$2" 'BEGIN { if (v == "" || v == "-") print "-"; else print (v + 0 <= l + 0 ? "sí" : "NO") }'; }

echo
echo "== Resultados ($clientes clientes, $tickets tickets, $bonos bonos, $ajustes ajustes, $promociones promociones)"
printf '%-4s %8s %10s %9s %10s %9s %11s %9s %10s %9s\n' trab filas "tiempo s" "filas/s" "sent.plat" "sent.host" \
    "plat/1000f" "mem MB" "ref s" "trab/ref"
for sw in "${trabajos[@]}"; do
    k=directo$sw
    if [ "$hay_programa" = si ]; then
        printf '%-4s %8s %10s %9s %10s %9s %11s %9s %10s %9s%s\n' "$sw" "${filas[$sw]}" "${seg[$k]}" \
            "$(divide "${filas[$sw]}" "${seg[$k]}" %.0f)" "${plat[$k]}" "${host[$k]}" \
            "$(divide "$(( ${plat[$k]} * 1000 ))" "${filas[$sw]}" %.1f)" "${mem[$k]:--}" "${seg[ref$sw]}" \
            "$(divide "${seg[$k]}" "${seg[ref$sw]}")" "$([ "${rc[$k]}" = 0 ] || echo "  (código ${rc[$k]})")"
    else
        printf '%-4s %8s %10s %9s %10s %9s %11s %9s %10s %9s\n' "$sw" "${filas[$sw]}" - - - - - - "${seg[ref$sw]}" -
    fi
done
[ "$repite" = 1 ] || echo "tiempos: el menor de $repite repeticiones de cada serie; memoria: el pico mayor"
echo "las sentencias son las del contador por usuario del servidor e incluyen las de abrir cada conexión"
echo "mismo resultado que la referencia (filas de ambas bases, sin claves asignadas ni marcadores): $iguales"
if [ "$iguales" = NO ]; then
    paste "$tmp/huella_trabajo" "$tmp/huella_ref" | awk -F'\t' '$2 != $5 || $3 != $6 {
        printf "   %s: trabajo %s filas, referencia %s filas%s\n", $1, $2, $5, ($2 == $5 ? " (contenido distinto)" : "") }'
fi
if [ "$hay_programa" = si ]; then
    echo "marcadores tras los trabajos:   $(valor "SELECT GROUP_CONCAT(Dato, '=', Valor ORDER BY Dato SEPARATOR '  ') FROM lq_host.configura WHERE Dato LIKE 'U__\_Quirolan'")"
    echo "marcadores tras la referencia:  $(valor "SELECT GROUP_CONCAT(Dato, '=', Valor ORDER BY Dato SEPARATOR '  ') FROM lq_ref_host.configura WHERE Dato LIKE 'U__\_Quirolan'")"
fi
if [ "$retardo" -gt 0 ] && [ "$hay_programa" = si ]; then
    echo
    echo "== Retardo de ${retardo} ms por sentido hacia la plataforma"
    printf '%-4s %12s %12s %11s %10s %12s\n' trab "sin ret. s" "con ret. s" "con/sin" "sent.plat" "viajes plat"
    for sw in "${trabajos[@]}"; do
        printf '%-4s %12s %12s %11s %10s %12s%s\n' "$sw" "${seg[directo$sw]}" "${seg[retardo$sw]}" \
            "$(divide "${seg[retardo$sw]}" "${seg[directo$sw]}")" "${plat[retardo$sw]}" "${viajes_plat[$sw]}" \
            "$([ "${rc[retardo$sw]}" = 0 ] || echo "  (código ${rc[retardo$sw]})")"
    done
    echo "viajes plat: idas y vueltas que contó lq_proxy (cada una cuesta $((2 * retardo)) ms)"
fi

if [ "$hay_programa" = si ]; then
    echo
    echo "== Metas (tiempos como razón frente a la referencia medida en la misma corrida)"
    printf '%-58s %10s %8s %5s
' cifra valor meta "¿sí?"
    fila_meta() { printf '%-58s %10s %8s %5s
' "$1" "$2" "<= $3" "$(meta "$2" "$3")"; }
    for sw in "${trabajos[@]}"; do
        fila_meta "$sw trabajo / referencia (${filas[$sw]} filas)" "$(divide "${seg[directo$sw]}" "${seg[ref$sw]}")" 1.5
    done
    for sw in "${trabajos[@]}"; do
        [ "$sw" = /p ] || fila_meta "$sw memoria pico, MB (${filas[$sw]} filas)" "${mem[directo$sw]:--}" 100
    done
    if hay /c; then
        fila_meta "/c releer ${filas[/c]} clientes existentes / NOT EXISTS masivo" \
            "$(divide "${seg[releer/c]}" "${seg[refreleer/c]}")" 1.5
    fi
    if [ "$bonos_simples" -gt 0 ] && hay /v; then
        fila_meta "/v $bonos_simples bonos, host con claves simples / referencia" \
            "$(divide "${seg[simples/v]}" "${seg[refsimples/v]}")" 2
        echo "   (todo el programa: ${seg[simples/v]} s; referencia en SQL masivo de lo mismo: ${seg[refsimples/v]} s)"
    fi
    if [ "$retardo" -gt 0 ]; then
        hay /v && fila_meta "/v viajes a la plataforma (${filas[/v]} filas; a 100k: <= 15)" "${viajes_plat[/v]}" \
            "$((15 + (${filas[/v]} > 100000 ? (${filas[/v]} - 100000) / 50000 : 0)))"
        for sw in "${trabajos[@]}"; do
            limite=1.3
            [ "$sw" = /p ] && limite=1.5
            fila_meta "$sw con retardo / sin retardo ($((2 * retardo)) ms ida y vuelta)" \
                "$(divide "${seg[retardo$sw]}" "${seg[directo$sw]}")" "$limite"
        done
    fi
fi
echo "registro del programa: $carpeta/LealtadQuirolan.log"
