#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need.
# Idempotent: when everything is installed it only checks and returns.
# Run as root (or with sudo available). "--fuzz" adds clang and libFuzzer.
set -euo pipefail

packages=(
    cmake
    g++
    ninja-build
    pkg-config
    ccache
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    zlib1g-dev
    libcrypto++-dev
    librecast-dev
    libpgf-dev
)

for arg in "$@"; do
    case "$arg" in
        --fuzz) packages+=(clang libclang-rt-14-dev) ;;
        *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    if [[ "$status" != "install ok installed" ]]; then
        missing+=("$package")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "setup.sh: installing ${missing[*]}"
run=()
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null 2>&1; then
        run=(sudo)
    else
        echo "setup.sh: run as root to install: ${missing[*]}" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
