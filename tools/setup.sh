#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Safe to run again: every step checks whether its work is already done.
set -euo pipefail

need_root() {
  if [ "$(id -u)" != 0 ]; then echo "setup: run as root" >&2; exit 1; fi
}

apt_packages=(
  cmake make ninja-build
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine64 wine
  xvfb xauth
  python3 python3-cryptography
  tinyproxy
  googletest
  dpkg-dev
  g++ zlib1g-dev
  clang-format
  clang libclang-rt-14-dev libmbedtls-dev
)

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/zor-deb-src.sources
added_src=0
if [ ! -f "$src_list" ]; then
  need_root
  cat > "$src_list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  added_src=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $added_src = 1 ]; then
  need_root
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# mbed TLS 2.28 from Debian's source package, cross-built as a static library.
here=$(cd "$(dirname "$0")/.." && pwd)
deps=${ZOR_DEPS_DIR:-/opt/zor-deps}
if [ ! -f "$deps/mbedtls/lib/libmbedcrypto.a" ]; then
  need_root
  work=$(mktemp -d)
  ( cd "$work" && apt-get source -q mbedtls >/dev/null )
  srcdir=$(find "$work" -maxdepth 1 -type d -name 'mbedtls-2.28*' | head -n 1)
  if [ -z "$srcdir" ]; then echo "setup: mbedtls 2.28 source not found" >&2; exit 1; fi
  cmake -S "$srcdir" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/mbedtls" \
    -DENABLE_TESTING=OFF -DENABLE_PROGRAMS=OFF \
    -DUSE_SHARED_MBEDTLS_LIBRARY=OFF -DUSE_STATIC_MBEDTLS_LIBRARY=ON \
    -DMBEDTLS_FATAL_WARNINGS=OFF >/dev/null
  cmake --build "$work/build" -j"$(nproc)" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
fi
echo "setup: done"
