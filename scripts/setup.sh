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
    libbullet-dev
    libsdl2-dev
    libsndfile1-dev
    libjpeg62-turbo-dev
    libpng-dev
    libfreetype-dev
    fonts-dejavu-core
    libegl-dev
    libgl-dev
    libopengl-dev
    libgl1-mesa-dri
    libegl-mesa0
    xvfb
    glslang-tools
    libxtst-dev
    libgtk-3-dev
    libx11-dev
    xauth
    xfonts-base
    locales
    python3
    # Video decoding behind the DirectShow layer, and the video writer.
    libavformat-dev
    libavcodec-dev
    libavutil-dev
    libswscale-dev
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

# Number parsing is tested under a locale with a decimal comma.
test_locale=de_DE.UTF-8
need_locale=0
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    need_locale=1
fi

if [[ ${#missing[@]} -eq 0 && $need_locale -eq 0 ]]; then
    exit 0
fi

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
if [[ ${#missing[@]} -ne 0 ]]; then
    echo "setup.sh: installing ${missing[*]}"
    "${run[@]}" apt-get update -qq
    "${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [[ $need_locale -eq 1 ]]; then
    echo "setup.sh: generating the $test_locale locale"
    "${run[@]}" sed -i "s/^# *\($test_locale UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$test_locale UTF-8" /etc/locale.gen || echo "$test_locale UTF-8" | "${run[@]}" tee -a /etc/locale.gen >/dev/null
    "${run[@]}" locale-gen >/dev/null
fi
