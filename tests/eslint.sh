#!/bin/sh
# ESLint, with its recommended rules (tests/eslint/eslint.config.mjs), on the
# page's JavaScript; fails on any finding. ESLint comes from npm, at the
# versions of tests/eslint/package-lock.json, into build/eslint/ (again
# only when the lock changes), never installed for the system.
#
#   tests/eslint.sh     (needs node and npm)
set -eu
cd "$(dirname "$0")/.."
install=build/eslint
if ! cmp -s tests/eslint/package-lock.json "$install/package-lock.json"; then
  rm -rf "$install"
  mkdir -p "$install"
  cp tests/eslint/package.json tests/eslint/package-lock.json "$install/"
  # npm trusts only the certificates node was built with: the system's
  # too, as apt and curl do, where a proxy signs what it passes on.
  if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
  fi
  npm ci --prefix "$install" --no-audit --no-fund --loglevel=error
fi
# Beside its modules, where its imports are found.
cp tests/eslint/eslint.config.mjs "$install/"
"$install/node_modules/.bin/eslint" --config "$install/eslint.config.mjs" --max-warnings 0 web
echo "ESLint: no findings in web/"
