#!/bin/sh
# Installs the packages the build and the tests need, only those missing.
# With the argument `fuzz`, also what the fuzz targets need.
# Runs apt-get update only when an install is needed and the package lists
# are missing or stale (the install fails without it).
set -eu

PACKAGES="cmake ninja-build g++ python3 libgtest-dev libgmock-dev googletest python3-pexpect zlib1g-dev libmbedtls-dev valgrind"
# `tools/setup.sh fuzz`: also clang and its fuzzing runtime (fuzz/run.sh).
if [ "${1:-}" = fuzz ]; then
    PACKAGES="$PACKAGES clang-14 libclang-rt-14-dev"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO="sudo -n"
    else
        echo "setup: missing packages:$missing (need root to install them)" >&2
        exit 1
    fi
else
    SUDO=""
fi

echo "setup: installing$missing" >&2
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
if ! $SUDO apt-get install -y -q --no-install-recommends $missing </dev/null; then
    $SUDO apt-get update -q </dev/null
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing </dev/null
fi
