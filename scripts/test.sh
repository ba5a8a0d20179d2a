#!/usr/bin/env bash
# The whole test run: installs what is missing, builds every preset that can
# run here and runs its suite.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

scripts/setup.sh

run_preset() {
  local preset=$1
  shift
  echo "=== ${preset} ==="
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${JOBS}"
  ctest --preset "${preset}" -j "${JOBS}" "$@"
}

run_preset host
echo "=== host, SIMD forced off ==="
VANTREL_DISABLE_SIMD=1 ctest --preset host -j "${JOBS}"
run_preset arm32
echo "=== arm32, SIMD forced off ==="
VANTREL_DISABLE_SIMD=1 ctest --preset arm32 -j "${JOBS}"
echo "all test suites passed"
