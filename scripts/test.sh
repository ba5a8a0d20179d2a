#!/usr/bin/env bash
# The whole test run: installs what is missing, builds every preset that can
# run here and runs its suite: host and arm32 (each also with the SIMD
# kernels forced off), arm32 built by clang, arm64 built by GCC and by clang
# (each also with SIMD off), the AAR assembled from the arm32, arm64 and host
# builds (the NDK's stand-in) and checked, broken copies of it refused, the
# host suite under ASan+UBSan and under TSan (the concurrency soak included),
# then a bounded fuzzing run.
#   JOBS=n          parallel build and test jobs (default: all cores)
#   FUZZ_SECONDS=n  core-seconds of fuzzing, over both targets (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

scripts/setup.sh

stage_start=0
stages=()
begin() {
  echo "=== $1 ==="
  stage_start=$(date +%s)
}
end() {
  stages+=("$(printf '%-28s %4d s' "$1" $(( $(date +%s) - stage_start )))")
}

run_preset() {
  local preset=$1
  shift
  begin "${preset}"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${JOBS}"
  ctest --preset "${preset}" -j "${JOBS}" "$@"
  end "${preset}"
}

# The same binaries on the scalar kernels. YuvArithmetic checks the YUV
# formulas' integer forms and calls no kernel, so the switch cannot change
# it: it ran in the stage before.
run_simd_off() {
  begin "$1, SIMD forced off"
  VANTREL_DISABLE_SIMD=1 ctest --preset "$1" -j "${JOBS}" -E '^YuvArithmetic\.'
  end "$1, SIMD off"
}

run_preset host
run_simd_off host
run_preset arm32
run_simd_off arm32
# clang, as in the NDK: some NEON code paths are compiler-specific.
run_preset arm32-clang
run_preset arm64
run_simd_off arm64
# The package's shape from the three builds above (no NDK here); the
# checker then refuses a broken copy of each property it checks.
begin "AAR (Debian stand-in)"
rm -rf build/aar build/aar-again
VANTREL_STAND_IN=1 JOBS=${JOBS} scripts/package_aar.sh build/aar
python3 scripts/check_aar.py --self-test --ndk-major 0 build/aar/vantrel-*-debian-stand-in.aar \
  build/aar/vantrel-*-debian-stand-in-symbols.zip
# Packaged again from the same builds, byte for byte the same files.
VANTREL_STAND_IN=1 JOBS=${JOBS} scripts/package_aar.sh build/aar-again >/dev/null
for f in build/aar/*; do
  cmp "$f" "build/aar-again/$(basename "$f")" ||
    { echo "AAR: $(basename "$f") differs between two runs"; exit 1; }
done
echo "AAR: two runs wrote identical files
end "AAR (stand-in)"
run_preset arm64-clang
run_simd_off arm64-clang
# Sanitizer options and the soak length come from the test presets.
run_preset asan
run_preset tsan
begin "fuzz, ${FUZZ_SECONDS} core-seconds"
scripts/fuzz.sh "${FUZZ_SECONDS}"
end "fuzz"

echo "stage times:"
printf '  %s\n' "${stages[@]}"
echo "all test suites passed"
