#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on a Debian 12 machine.
# Idempotent and quick when everything is already there. Run as root.
set -euo pipefail

need_pkgs=(
  cmake make python3 dpkg-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  libz-mingw-w64-dev libstb-dev googletest
  wine wine32:i386 wine64
  xvfb xdotool imagemagick x11-utils fonts-wqy-microhei fonts-wine
  g++ zlib1g-dev
  clang-14 libfuzzer-14-dev
  rar unrar
  aapt android-framework-res
  curl
  nginx-light gunicorn openssl
  tinyproxy
  iproute2 util-linux
  python3-cryptography
)

missing=()
for p in "${need_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source entries also matter for the build's apt-get source step.
src_ok=1
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  grep -q '^Types:.*deb-src' /etc/apt/sources.list.d/debian.sources || src_ok=0
  grep -q '^Components:.*non-free' /etc/apt/sources.list.d/debian.sources || src_ok=0
fi

if [ ${#missing[@]} -eq 0 ] && [ $src_ok -eq 1 ]; then
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "bootstrap: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# Enable contrib/non-free and source entries by editing the entries already there.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  sed -i -E '/^Components:/{/non-free( |$)/!s/$/ contrib non-free/}' /etc/apt/sources.list.d/debian.sources
fi
if [ -f /etc/apt/sources.list ]; then
  sed -i -E '/^deb(-src)? /{/ contrib/!s/ main( |$)/ main contrib non-free\1/}' /etc/apt/sources.list
  if grep -q '^deb ' /etc/apt/sources.list && ! grep -q '^deb-src ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >> /etc/apt/sources.list
  fi
fi

dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
echo "bootstrap: installed ${missing[*]:-source entries}"
