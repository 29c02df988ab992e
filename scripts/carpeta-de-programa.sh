# The settings of a program folder for the private MariaDB in $db, sourced by the demo and the
# Windows proof. Passwords go into the files through here-documents, never onto a command line.

# escribe_ini FILE HOST_DB PLATFORM_DB [HOST_FOLDER]: LealtadQuirolan.ini in plain text (the
# program enciphers it at its first start); without HOST_FOLDER the default path is used.
escribe_ini() {
    local password
    password=$(<"$db/password")
    {
        echo "[Configuración]"
        if [ -n "${4:-}" ]; then echo "Ruta de Mesaclara Premium=$4"; fi
        cat <<INI
Base de datos a usar=$2
Segundos de espera de las bases de datos=120

[Conexión remota]
Servidor=127.0.0.1
Base de datos=$3
Usuario=lq
Puerto=$(cat "$db/port")
Password=$password
Info. encriptada=N
INI
    } > "$1"
}

# escribe_mesaclara FILE: the point of sale's own Mesaclara.ini.
escribe_mesaclara() {
    local password
    password=$(<"$db/password")
    cat > "$1" <<INI
[Mesaclara Premium]
servidor=127.0.0.1
MySQLServer=127.0.0.1
MySQLPuerto=$(cat "$db/port")
MySQLUsuario=lq
MySQLPassword=$password
INI
}
