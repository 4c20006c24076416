#!/bin/sh
# Prints the versions of what turns the page's sources into wexal.html, one a
# line: Debian's packages of the WebAssembly toolchain, CMake, and the Python
# (with its zlib, which gzips the core) that the build in BUILD_DIR runs.
#
#   tools/web_toolchain.sh [BUILD_DIR]     (default: build/web)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/web}
for package in clang-14 lld-14 llvm-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 \
  libclang-rt-14-dev-wasm32 cmake; do
  echo "$package $(dpkg-query -W -f '${Version}' "$package" 2>/dev/null || echo '(not installed)')"
done
python=$(sed -n 's/^_*Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt" | head -n 1)
"${python:-python3}" -c 'import sys, zlib
print("python3 %d.%d.%d, zlib %s" % (sys.version_info[:3] + (zlib.ZLIB_RUNTIME_VERSION,)))'
