#!/usr/bin/env bash
# Builds the program for Windows on this Debian 12 machine and packs it twice:
# build-windows/LealtadQuirolan-<version>-win64.zip (portable: static executables, nothing to
# install) and build-windows/LealtadQuirolan-<version>-setup.exe (the setup program, NSIS).
#
#   bash scripts/windows.sh            the zip and the setup program
#   bash scripts/windows.sh --probar   both, then the executable under Wine with Xvfb against
#                                      the private MariaDB, compared with the Linux build, and a
#                                      silent install and uninstall
#
# Compilers are Debian's MinGW-w64. Qt, libsodium and the MariaDB client library are built from
# Debian 12's own source packages, once, into a cache folder outside the repository
# (LQ_CACHE_WINDOWS, by default ~/.cache/lealtadquirolan-windows) and reused after that.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cache=${LQ_CACHE_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/lealtadquirolan-windows}
salida=$raiz/build-windows
prefijo=$cache/mingw
hilos=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
probar=no
for a in "$@"; do
    case $a in
        --probar) probar=yes ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "windows.sh: unknown option $a (see --help)" >&2; exit 2 ;;
    esac
done

paso() { printf '\n== %s (%s)\n' "$1" "$(date +%H:%M:%S)"; }
inicio=$SECONDS

paso "Packages"
bash "$raiz/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix ninja-build autoconf automake libtool \
    wine64 zip
mkdir -p "$cache/fuentes" "$cache/obra" "$prefijo" "$salida"

# The same versions as the Debian packages of this machine where the archive still has them:
# Qt's host tools must be the very release the cross-built Qt is.
paso "Source packages"
apt_privado=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$cache/apt"
             -o "Dir::State::Lists=$cache/apt/listas" -o "Dir::Cache=$cache/apt/cache"
             -o APT::Sandbox::User=root)
fuentes_apt() {
    # A deb-src twin of each archive the machine installs from, in apt state of our own, so the
    # machine's own package lists are left as they were.
    mkdir -p "$cache/apt/listas/partial" "$cache/apt/cache/archives/partial"
    local f
    : > "$cache/apt/fuentes.sources"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed -n '/^Types:/{s/^Types:.*/Types: deb-src/};p' "$f" >> "$cache/apt/fuentes.sources" \
            && echo >> "$cache/apt/fuentes.sources"
    done
    if [ -f /etc/apt/sources.list ]; then
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$cache/apt/fuentes.list" || true
    fi
    apt-get "${apt_privado[@]}" update -qq
    touch "$cache/apt/listas/.leidas"
}
# descarga PAQUETE PATRÓN: the source package's original tarball, the installed version first.
descarga() {
    local paquete=$1 patron=$2 binario=$3 version
    if compgen -G "$cache/fuentes/$patron" > /dev/null; then return; fi
    [ -f "$cache/apt/listas/.leidas" ] || fuentes_apt
    version=$(dpkg-query -W -f='${Version}' "$binario" 2>/dev/null || true)
    (cd "$cache/fuentes"
     if [ -z "$version" ] || ! apt-get "${apt_privado[@]}" source --download-only "$paquete=$version" >/dev/null 2>&1; then
         # A security update whose source the mirror no longer carries: the archive's other version.
         local otras
         otras=$(apt-cache "${apt_privado[@]}" showsrc "$paquete" | sed -n 's/^Version: //p')
         local v hecho=no
         for v in $otras; do
             if apt-get "${apt_privado[@]}" source --download-only "$paquete=$v" >/dev/null 2>&1; then
                 echo "$paquete: source of $version not available, using $v"; hecho=yes; break
             fi
         done
         [ $hecho = yes ] || { echo "windows.sh: cannot download the source of $paquete" >&2; exit 1; }
     fi)
}
descarga qt6-base 'qt6-base_*.orig.tar.xz' libqt6core6
descarga libsodium 'libsodium_*.orig.tar.gz' libsodium23
descarga mariadb 'mariadb_*.orig.tar.gz' libmariadb3
descarga openssl 'openssl_*.orig.tar.gz' libssl3

# The cross toolchain for CMake; -static so the executable needs no MinGW runtime DLL, and the
# libraries the static MariaDB client needs (OpenSSL, then Windows' own) at the end of every link line.
cat > "$cache/mingw.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $prefijo)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_C_STANDARD_LIBRARIES "$prefijo/lib/libssl.a $prefijo/lib/libcrypto.a -lsecur32 -lcrypt32 -lshlwapi -lws2_32 -ladvapi32 -lbcrypt" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "$prefijo/lib/libssl.a $prefijo/lib/libcrypto.a -lsecur32 -lcrypt32 -lshlwapi -lws2_32 -ladvapi32 -lbcrypt" CACHE STRING "")
EOF

# hecho NAME RECIPE: true when NAME was built with this recipe. The recipe number changes with
# the options below, so a cache built with other options is rebuilt.
hecho() { [ -f "$prefijo/.hecho-$1-$2" ]; }
marca() { rm -f "$prefijo"/.hecho-"$1"-*; touch "$prefijo/.hecho-$1-$2"; }
# fuente TARBALL [MEMBERS]: the unpacked source folder, unpacked once; an interrupted first run
# picks up where it stopped (the build folders below are reused as well).
fuente() {
    local tarball=$1 dentro
    dentro=$(tar tf "$tarball" | awk -F/ 'NR == 1 { print $1 }')
    if [ ! -f "$cache/obra/$dentro.desempacado" ]; then
        rm -rf "${cache:?}/obra/$dentro"
        tar xf "$tarball" -C "$cache/obra" "${@:2}"
        touch "$cache/obra/$dentro.desempacado"
    fi
    echo "$cache/obra/$dentro"
}
# termina NAME RECIPE SOURCE BUILD LICENCE_FILE LICENCE_NAME: a dependency installed; its licence
# is kept for the zip, its source and build folders go, and it is marked as built.
termina() {
    mkdir -p "$prefijo/licencias" && cp "$5" "$prefijo/licencias/$6.txt"
    rm -rf "$3" "$3.desempacado" "$4"
    marca "$1" "$2"
}

if ! hecho openssl 1; then
    paso "OpenSSL (static): the TLS of the MariaDB client library"
    # With Windows' own Schannel the client library's check of a CA file fails under Wine (see
    # README), so the encrypted link could not be proven here; OpenSSL behaves the same on
    # Windows as on the Linux build. The folders it reads its configuration and modules from are
    # Windows' own under Program Files, which only an administrator can write (the defaults would
    # be this machine's prefix, a folder any user of the PC could create on drive C:).
    carpetas_ssl=("OPENSSLDIR=C:/Program Files/Common Files/SSL"
                  "ENGINESDIR=C:/Program Files/Common Files/SSL/engines-3"
                  "MODULESDIR=C:/Program Files/Common Files/SSL/ossl-modules")
    dir=$(fuente "$(ls "$cache"/fuentes/openssl_*.orig.tar.gz | tail -1)")
    (cd "$dir" && ./Configure mingw64 no-shared no-tests no-module \
        --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$prefijo" --libdir=lib \
        > "$cache/obra/openssl.log" 2>&1 \
     && make -j"$hilos" build_libs "${carpetas_ssl[@]}" >> "$cache/obra/openssl.log" 2>&1 \
     && make install_dev >> "$cache/obra/openssl.log" 2>&1) \
        || { tail -30 "$cache/obra/openssl.log"; exit 1; }
    termina openssl 1 "$dir" "" "$dir/LICENSE.txt" openssl
fi

if ! hecho mariadb 2; then
    paso "MariaDB client library (static, TLS through OpenSSL)"
    dir=$(fuente "$(ls "$cache"/fuentes/mariadb_*.orig.tar.gz | tail -1)" --wildcards '*/libmariadb/*')
    [ -f "$cache/obra/b-mariadb/build.ninja" ] || cmake -S "$dir/libmariadb" -B "$cache/obra/b-mariadb" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$cache/mingw.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefijo" -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_SSL=OPENSSL \
        -DOPENSSL_ROOT_DIR="$prefijo" -DOPENSSL_USE_STATIC_LIBS=TRUE \
        -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC \
        -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC \
        -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF > "$cache/obra/mariadb.log"
    cmake --build "$cache/obra/b-mariadb" --parallel "$hilos" >> "$cache/obra/mariadb.log" 2>&1 \
        || { tail -30 "$cache/obra/mariadb.log"; exit 1; }
    cmake --install "$cache/obra/b-mariadb" >> "$cache/obra/mariadb.log"
    termina mariadb 2 "$dir" "$cache/obra/b-mariadb" "$dir/libmariadb/COPYING.LIB" mariadb-connector-c
fi

if ! hecho sodium 1; then
    paso "libsodium (static)"
    dir=$(fuente "$(ls "$cache"/fuentes/libsodium_*.orig.tar.gz | tail -1)")
    # The source is the project's git tree: its configure script is generated, as Debian does.
    (cd "$dir" && autoreconf -fi > "$cache/obra/sodium.log" 2>&1 && ./configure --host=x86_64-w64-mingw32 --prefix="$prefijo" --disable-shared \
        --enable-static --disable-dependency-tracking CC=x86_64-w64-mingw32-gcc-posix >> "$cache/obra/sodium.log" \
     && make -j"$hilos" >> "$cache/obra/sodium.log" 2>&1 && make install >> "$cache/obra/sodium.log") \
        || { tail -30 "$cache/obra/sodium.log"; exit 1; }
    termina sodium 1 "$dir" "" "$dir/LICENSE" libsodium
fi

if ! hecho qt 1; then
    paso "Qt (static: Core, Gui, Widgets, Sql with the MySQL driver; the longest step)"
    dir=$(fuente "$(ls "$cache"/fuentes/qt6-base_*.orig.tar.xz | tail -1)")
    # Debian's tarball lacks the Wacom tablet headers (tabletevent off); OpenGL stays on because
    # the Windows platform plugin of this release does not build without it.
    [ -f "$cache/obra/b-qt/build.ninja" ] || cmake -S "$dir" -B "$cache/obra/b-qt" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$cache/mingw.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefijo" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DBUILD_SHARED_LIBS=OFF \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
        -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_sql_mysql=ON -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF \
        -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
        -DMySQL_INCLUDE_DIR="$prefijo/include/mariadb" \
        -DMySQL_LIBRARY="$prefijo/lib/mariadb/libmariadbclient.a" > "$cache/obra/qt.log" 2>&1 \
        || { tail -40 "$cache/obra/qt.log"; exit 1; }
    cmake --build "$cache/obra/b-qt" --parallel "$hilos" >> "$cache/obra/qt.log" 2>&1 \
        || { grep -E -B2 -A10 'FAILED|error:' "$cache/obra/qt.log" | head -60; exit 1; }
    cmake --install "$cache/obra/b-qt" >> "$cache/obra/qt.log"
    termina qt 1 "$dir" "$cache/obra/b-qt" "$dir/LICENSES/LGPL-3.0-only.txt" qt-lgpl-3.0
fi
echo "dependencies ready in $prefijo ($((SECONDS - inicio)) s so far)"

# SimpleIni is a header of its own in Debian; the Windows build uses the very same file.
mkdir -p "$cache/simpleini/include" "$cache/pkgconfig"
cp /usr/include/SimpleIni.h "$cache/simpleini/include/"
cat > "$cache/pkgconfig/simpleini.pc" <<EOF_PC
Name: simpleini
Description: INI files (Debian's header)
Version: $(dpkg-query -W -f='${Version}' libsimpleini-dev)
Cflags: -I$cache/simpleini/include
EOF_PC

version=$(sed -n 's/^project(LealtadQuirolan VERSION \([0-9.]*\).*/\1/p' "$raiz/CMakeLists.txt")
paso "LealtadQuirolan.exe $version"
lanzador=()
if command -v ccache > /dev/null; then lanzador=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
PKG_CONFIG_LIBDIR="$cache/pkgconfig:$prefijo/lib/pkgconfig" PKG_CONFIG_PATH= \
cmake -S "$raiz" -B "$salida/obra" -G Ninja -Wno-dev "${lanzador[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$cache/mingw.cmake" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefijo" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DLQ_BUILD_TESTS=OFF \
    -DMySQL_INCLUDE_DIR="$prefijo/include/mariadb" -DMySQL_LIBRARY="$prefijo/lib/mariadb/libmariadbclient.a" \
    > "$salida/configura.log" 2>&1 || { cat "$salida/configura.log"; exit 1; }
cmake --build "$salida/obra" --parallel "$hilos" --target LealtadQuirolan LealtadQuirolan-consola

# The zip: the executable and its console companion (without their symbols), a note for whoever
# installs it, the licences of what is linked into it.
paso "Zip"
nombre=LealtadQuirolan-$version-win64
rm -rf "${salida:?}/$nombre" "$salida/$nombre.zip"
mkdir -p "$salida/$nombre/licencias"
x86_64-w64-mingw32-strip -o "$salida/$nombre/LealtadQuirolan.exe" "$salida/obra/app/LealtadQuirolan.exe"
x86_64-w64-mingw32-strip -o "$salida/$nombre/LealtadQuirolan-consola.exe" \
    "$salida/obra/app/consola/LealtadQuirolan-consola.exe"
cp "$prefijo"/licencias/* "$salida/$nombre/licencias/"
# Notepad's line ends; the template with Windows' folders (and none of Linux's left).
sed 's/$/\r/' "$raiz/packaging/windows/LEEME.txt" > "$salida/$nombre/LEEME.txt"
sed -e 's|(/var/lib/lealtadquirolan en el programa instalado)|(junto a LealtadQuirolan.exe; C:\\ProgramData\\LealtadQuirolan en el instalado)|' \
    -e 's| programa (chmod 600)\.| programa.|' -e 's|(Debian: /etc/ssl/certs)|(en Windows, las raíces de confianza de Windows)|' -e 's|^Ruta de Mesaclara Premium=/srv/mesaclarapremium|Ruta de Mesaclara Premium=C:\\mesaclarapremium|' \
    -e 's/$/\r/' "$raiz/packaging/LealtadQuirolan.ini.ejemplo" > "$salida/$nombre/LealtadQuirolan.ini.ejemplo"
if grep -n -E '/var/lib|chmod|/srv/|/etc/ssl' "$salida/$nombre/LealtadQuirolan.ini.ejemplo"; then
    echo "windows.sh: the template keeps Linux's folders: mend the sed lines above to its new words" >&2; exit 1
fi
(cd "$salida" && zip -qr9 "$nombre.zip" "$nombre")
echo "$salida/$nombre.zip: $(du -k "$salida/$nombre.zip" | cut -f1) KB ($((SECONDS - inicio)) s)"

# --- The setup program (NSIS): the zip's very files, installed under Program Files --------------
instalador() {
    paso "Setup program"
    bash "$raiz/scripts/install-deps.sh" nsis
    local exe=$salida/LealtadQuirolan-$version-setup.exe
    rm -f "$exe"
    makensis -V2 -DVERSION="$version" -DORIGEN="$salida/$nombre" -DSALIDA="$exe" \
        "$raiz/packaging/windows/LealtadQuirolan.nsi" > "$salida/instalador.log" 2>&1 \
        || { cat "$salida/instalador.log"; exit 1; }
    echo "$exe: $(du -k "$exe" | cut -f1) KB"
}
instalador

[ "$probar" = yes ] || exit 0
exec bash "$raiz/scripts/windows-prueba.sh" "$salida/$nombre.zip"
