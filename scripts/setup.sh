#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine. Safe to run again:
# it installs only what is missing. Works as root or through sudo.
set -euo pipefail

log() { printf '[setup] %s\n' "$*"; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
        log "not root and no sudo: cannot install packages"; exit 1
    fi
fi

PACKAGES=(
    cmake ninja-build g++ pkg-config
    googletest libgtest-dev libbenchmark-dev
    libjpeg62-turbo-dev libpng-dev libx11-dev libsdl2-dev
    libxext-dev
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
    wine wine64 wine32:i386
    xvfb xserver-xephyr x11-utils xdotool imagemagick
    clang libclang-rt-14-dev
    scdoc man-db bash-completion zsh fish desktop-file-utils libxml2-utils dpkg-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
    name="${p%%:*}"; arch="${p#*:}"; [ "$arch" = "$p" ] && arch=""
    if [ -n "$arch" ]; then q="$name:$arch"; else q="$name"; fi
    if ! dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    log "all packages present"
    exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "enabling the i386 architecture (for wine32)"
    $SUDO dpkg --add-architecture i386
fi
log "apt-get update"
$SUDO apt-get update -q
log "installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
log "done"
