#!/usr/bin/env bash
# Private MariaDB server for the tests, the demo and the benchmark.
# It lives in a folder of its own, listens on a private socket and a loopback port,
# and never touches a system-wide server.
#
#   scripts/mariadb.sh start DIR [PORT]   start (initialising DIR the first time)
#   scripts/mariadb.sh start-tls DIR [PORT]
#                                         the same, offering TLS with certificates made anew in DIR/tls:
#                                         ca.pem signed the server's (named localhost and 127.0.0.1),
#                                         otra-ca.pem is an unrelated CA; with LQ_TLS_NOMBRE=name
#                                         the server's certificate names only that name
#   scripts/mariadb.sh stop DIR           stop it
#   scripts/mariadb.sh sql DIR            a client on the private socket (reads SQL from stdin)
#
# DIR/port and DIR/password (owner-only) tell clients how to connect as user "lq".
set -euo pipefail

cmd=${1:?usage: mariadb.sh start|start-tls|stop|sql DIR [PORT]}
dir=$(realpath -m "${2:?folder missing}")
port=${3:-}

find_bin() {
    for b in "$@"; do
        if command -v "$b" >/dev/null 2>&1; then command -v "$b"; return; fi
        for d in /usr/sbin /usr/bin /usr/libexec; do [ -x "$d/$b" ] && { echo "$d/$b"; return; }; done
    done
    echo "mariadb.sh: none of $* found; install mariadb-server" >&2
    exit 1
}

client() { "$(find_bin mariadb mysql)" --no-defaults --socket="$dir/sock" -uroot "$@"; }

running() { [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; }

free_port() {
    python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

case "$cmd" in
start)
    if running; then exit 0; fi
    mkdir -p "$dir"
    chmod 700 "$dir"
    if [ ! -d "$dir/data/mysql" ]; then
        "$(find_bin mariadb-install-db mysql_install_db)" --no-defaults --datadir="$dir/data" \
            --user="$(id -un)" --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 \
            || { cat "$dir/install.log" >&2; exit 1; }
    fi
    [ -n "$port" ] || port=$(free_port)
    echo "$port" >"$dir/port"
    tls=()
    if [ -f "$dir/tls/servidor.pem" ]; then
        tls=(--ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/servidor.pem" --ssl-key="$dir/tls/servidor-key.pem")
    fi
    if [ ! -s "$dir/password" ]; then
        (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$dir/password")
    fi
    # Temporary tables in a folder of its own: never beside another server's in /tmp.
    mkdir -p "$dir/tmp"
    "$(find_bin mariadbd mysqld)" --no-defaults --datadir="$dir/data" --socket="$dir/sock" --tmpdir="$dir/tmp" \
        --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/pid" --log-error="$dir/error.log" \
        --user="$(id -un)" --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
        --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 --skip-log-bin \
        --max-connections=500 --sql-mode=STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION \
        "${tls[@]}" ${LQ_MARIADB_EXTRA:-} >/dev/null 2>&1 &
    for _ in $(seq 1 300); do
        if client -e 'select 1' >/dev/null 2>&1; then break; fi
        sleep 0.1
    done
    client -e 'select 1' >/dev/null 2>&1 || { echo "mariadb.sh: the server did not start; see $dir/error.log" >&2; tail -20 "$dir/error.log" >&2; exit 1; }
    # The password goes to the server through standard input, never on a command line.
    pw=$(cat "$dir/password")
    client <<SQL
CREATE USER IF NOT EXISTS 'lq'@'127.0.0.1' IDENTIFIED BY '$pw';
CREATE USER IF NOT EXISTS 'lq'@'localhost' IDENTIFIED BY '$pw';
ALTER USER 'lq'@'127.0.0.1' IDENTIFIED BY '$pw';
ALTER USER 'lq'@'localhost' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON *.* TO 'lq'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'lq'@'localhost' WITH GRANT OPTION;
SQL
    ;;
start-tls)
    if running; then exit 0; fi
    command -v openssl >/dev/null 2>&1 || { echo "mariadb.sh: openssl not found; install openssl" >&2; exit 1; }
    mkdir -p "$dir/tls"
    chmod 700 "$dir"
    t=$dir/tls
    # LQ_TLS_NOMBRE gives the certificate that one name only, for a server that is not who the
    # client connects to; else it names this machine.
    nombre=${LQ_TLS_NOMBRE:-localhost}
    nombres="DNS:$nombre"
    [ -n "${LQ_TLS_NOMBRE:-}" ] || nombres="DNS:localhost,IP:127.0.0.1"
    # Made anew at each start, so that a kept build folder never holds an expired certificate.
    (
        umask 077
        cd "$t"
        openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=LealtadQuirolan CA de prueba" \
            -keyout ca-key.pem -out ca.pem
        openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Otra CA" -keyout otra-ca-key.pem -out otra-ca.pem
        openssl req -newkey rsa:2048 -nodes -subj "/CN=$nombre" -keyout servidor-key.pem -out servidor.csr
        printf 'subjectAltName=%s\n' "$nombres" >servidor.ext
        openssl x509 -req -in servidor.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 30 \
            -extfile servidor.ext -out servidor.pem
    ) >"$t/openssl.log" 2>&1 || { cat "$t/openssl.log" >&2; exit 1; }
    exec "$0" start "$dir" $port
    ;;
stop)
    if running; then
        pid=$(cat "$dir/pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    ;;
sql)
    client "${@:3}"
    ;;
*)
    echo "usage: mariadb.sh start|start-tls|stop|sql DIR [PORT]" >&2; exit 2 ;;
esac
