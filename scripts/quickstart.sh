#!/usr/bin/env bash
# Sets everything up and runs the tool on the bundled examples: installs the Debian packages that
# are missing, builds the tool, lists the example symbols, converts them into out/css and, as CSM
# XML, into out/csm, draws them into out/svg and writes the report out/report.html; then lists the
# pin shapes of the example templates and converts them to CSM.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --browser
# The test-only reader of KiCad libraries, from the npm registry, for the second command's tests.
tests/kicad-reader/install.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target quillmark_tool

tool=build/tools/quillmark
# broken.css holds deliberate errors: the tool reports them by line and exits with 1.
for example in examples/*.css; do
  echo "== quillmark dump $example"
  "$tool" dump "$example" && status=0 || status=$?
  echo "(exit $status)"
done
echo "== quillmark convert --to css -o out/css examples/*.css"
"$tool" convert --to css -o out/css examples/*.css && status=0 || status=$?
echo "(exit $status; written: $(ls out/css | tr '\n' ' '))"
echo "== quillmark convert --to csm -o out/csm examples/*.css"
"$tool" convert --to csm -o out/csm examples/*.css && status=0 || status=$?
echo "(exit $status; written: $(ls out/csm | tr '\n' ' '))"
for example in examples/shapes/*.pso examples/shapes/*.cso; do
  echo "== quillmark shape $example"
  "$tool" shape "$example" && status=0 || status=$?
  echo "(exit $status)"
done
echo "== quillmark convert --to csm -o out/csm examples/shapes/*"
"$tool" convert --to csm -o out/csm examples/shapes/* && status=0 || status=$?
echo "(exit $status)"
echo "== quillmark render -o out/svg examples"
"$tool" render -o out/svg examples 2>/dev/null && status=0 || status=$?
echo "(exit $status; drawn: $(cd out/svg && ls *.svg | tr '\n' ' '))"
echo "== quillmark report -o out/report.html examples"
"$tool" report -o out/report.html examples 2>/dev/null && status=0 || status=$?
echo "(exit $status)"
echo "Open the report in a browser: file://$(pwd)/out/report.html"
