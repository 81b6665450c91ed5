#!/usr/bin/env bash
# Configures, builds and runs every test.
#   BUILD_DIR   build folder, relative to the repository root (build)
#   BUILD_TYPE  CMake build type (Release)
#   CMAKE_ARGS  further arguments to cmake, separated by blanks
#   BUILD_JOBS  parallel compile jobs (ninja's default)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
build_type=${BUILD_TYPE:-Release}
read -r -a cmake_args <<<"${CMAKE_ARGS:-}"

for tool in cmake ninja ctest "${CXX:-c++}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "test.sh: $tool not found; run scripts/install-deps.sh first" >&2
    exit 1
  fi
done

if ! cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${cmake_args[@]}"; then
  echo "test.sh: configuring failed; if a package is missing, run scripts/install-deps.sh" >&2
  exit 1
fi
cmake --build "$build_dir" ${BUILD_JOBS:+--parallel "$BUILD_JOBS"}
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j"$(nproc)"
