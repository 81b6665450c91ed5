#!/usr/bin/env bash
# Sets everything up and runs the tool on the bundled examples: installs the Debian packages that
# are missing, builds the tool, then prints a short listing: each example and its problems, and what
# was written where (the examples converted into out/css and, as CSM XML with the example
# templates, into out/csm, drawn into out/svg, and the report in out/report).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --browser
# The test-only reader of KiCad libraries, from the npm registry, for the second command's tests.
tests/kicad-reader/install.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target quillmark_tool

tool=build/tools/quillmark
messages=$(mktemp)
trap 'rm -f "$messages"' EXIT

# Runs the tool quietly; a run that could not read or write something (exit 2) says so. Exit 1 only
# means that an input has errors, as broken.css has.
step() {
  local status=0
  "$tool" "$@" -q >/dev/null 2>"$messages" || status=$?
  if [ "$status" -ge 2 ]; then
    echo "quillmark $* failed (exit $status):"
    cat "$messages"
  fi
}

# How many files a folder holds, below it.
files() {
  find "$1" -type f -name "*.$2" | wc -l
}

echo
echo "The examples ($tool check examples/NAME.css lists a file's problems by line):"
for example in examples/*.css; do
  problems=$("$tool" check -q "$example" | grep -c ': \(error\|warning\): ' || true)
  if [ "$problems" -eq 0 ]; then what="clean"; else what="$problems problems"; fi
  case "$example" in
    *broken.css) what="$what: broken on purpose, to show how problems are told (lines that are no rows, missing values)" ;;
  esac
  printf '  %-18s %s\n' "$(basename "$example")" "$what"
done
for shape in examples/shapes/*.pso examples/shapes/*.cso; do
  name=$("$tool" shape "$shape" | sed -n 's/^name="\(.*\)"$/\1/p' | head -n 1)
  printf '  %-18s a template of the pin shape "%s"\n' "shapes/$(basename "$shape")" "$name"
done

step convert --to css -o out/css examples
step convert --to csm -o out/csm examples
step render -o out/svg examples
step report -o out/report examples
echo
echo "Written:"
printf '  %-12s %s\n' "out/css" "$(files out/css css) symbols as CSS rows, their images in out/css/images"
printf '  %-12s %s\n' "out/csm" "$(files out/csm csm) symbols and templates (in out/csm/shapes) as CSM XML"
printf '  %-12s %s\n' "out/svg" "$(files out/svg svg) drawings"
printf '  %-12s %s\n' "out/report" "the report: open file://$(pwd)/out/report/index.html"
