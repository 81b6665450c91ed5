#!/usr/bin/env bash
# Installs the test-only KiCad library reader (kicadts, from the npm registry, at the version of
# package-lock.json) into tests/kicad-reader/node_modules. The writer's tests skip the independent
# reading, with a message, until this has run.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v npm >/dev/null; then
  echo "kicad-reader: npm is not installed; the tests that read written libraries with it will be skipped" >&2
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
