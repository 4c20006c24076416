#!/usr/bin/env bash
# Builds the same commit twice, in two folders, for Linux and for Windows,
# and checks that wexal.exe, the .deb and the .zip come out byte for byte
# the same. Times in the packages come from SOURCE_DATE_EPOCH: the last
# commit's, unless it is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
export SOURCE_DATE_EPOCH

for n in 1 2; do
  dir=build/reproducible-$n
  rm -rf "$dir"
  cmake -S . -B "$dir/linux" -D CMAKE_BUILD_TYPE=Release -D WEXAL_STATIC=ON -D BUILD_TESTING=OFF \
    >/dev/null
  cmake --build "$dir/linux" -j 4 >/dev/null
  (cd "$dir/linux" && cpack -G DEB >/dev/null)
  cmake -S . -B "$dir/windows" --toolchain cmake/mingw-w64-x86_64.cmake -D CMAKE_BUILD_TYPE=Release \
    -D WEXAL_STATIC=ON -D BUILD_TESTING=OFF >/dev/null
  cmake --build "$dir/windows" -j 4 >/dev/null
  (cd "$dir/windows" && cpack -G ZIP >/dev/null)
done

status=0
for file in linux/wexal linux/wexal_1.0.0_*.deb windows/wexal.exe windows/wexal-1.0.0-*.zip; do
  # shellcheck disable=SC2086  # the patterns are meant to match
  first=$(ls build/reproducible-1/$file)
  second=$(ls build/reproducible-2/$file)
  if cmp -s "$first" "$second"; then
    echo "reproducible: $(basename "$first") is the same in both builds"
  else
    echo "reproducible: $(basename "$first") differs between the builds" >&2
    status=1
  fi
done
exit $status
