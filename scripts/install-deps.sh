#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests, the demo and the benchmark need,
# only when something is missing. Packages named as arguments are added to the list.
set -euo pipefail
paquetes=(build-essential cmake pkg-config git python3
          qt6-base-dev qt6-translations-l10n libgl1-mesa-dev libmariadb-dev libssl-dev
          mariadb-server mariadb-client
          libsodium-dev libsimpleini-dev
          googletest libgtest-dev
          xvfb xauth libx11-dev imagemagick xdg-utils
          time openssl locales tzdata
          dpkg-dev adduser systemd  # the package test: cpack's dependency list, the account, unit checks
          "$@")
faltan=()
for p in "${paquetes[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltan+=("$p")
done
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
if [ ${#faltan[@]} -gt 0 ]; then
    echo "Installing: ${faltan[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltan[@]}"
fi
# Locales whose month abbreviations are unlike Spanish or English ones (digits, "de des."): the
# date-marker tests write and read the marker under each of them as well as under the machine's.
for l in zh_CN ja_JP ko_KR ca_ES; do
    if ! locale -a | grep -qix "$l.utf8"; then
        echo "Generating locale $l.UTF-8"
        $sudo localedef -i "$l" -f UTF-8 "$l.UTF-8"
    fi
done
