#!/bin/sh
# Builds the page and keeps it in dist/wexal.html, for those who want the
# page without a toolchain, with the toolchain that made it beside it in
# dist/wexal.html.toolchain; then takes the docs' pictures of it again
# (tools/screenshots.py). tests/dist_check.sh tells when dist/ is stale.
#
#   tools/refresh_dist.sh
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset web
mkdir -p dist
cp build/web/wexal.html dist/wexal.html
tools/web_toolchain.sh build/web >dist/wexal.html.toolchain
echo "dist/wexal.html refreshed: $(wc -c <dist/wexal.html) bytes"
/usr/bin/python3 tools/screenshots.py
