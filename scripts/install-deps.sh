#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests, the demo and the benchmark need,
# only when something is missing.
set -euo pipefail
paquetes=(build-essential cmake pkg-config git python3
          qt6-base-dev libqt6sql6-mysql libgl1-mesa-dev
          mariadb-server mariadb-client
          libsodium-dev libsimpleini-dev
          googletest libgtest-dev
          xvfb xauth imagemagick xdg-utils
          time openssl)
faltan=()
for p in "${paquetes[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltan+=("$p")
done
if [ ${#faltan[@]} -gt 0 ]; then
    echo "Installing: ${faltan[*]}"
    if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltan[@]}"
fi
