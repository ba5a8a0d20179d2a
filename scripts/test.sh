#!/usr/bin/env bash
# The whole test run: installs what is missing, builds every preset that can
# run here and runs its suite: host (also with the SIMD kernels forced off,
# and capped at AVX2 and at SSE2), arm32 (also with SIMD off), arm32 built by clang, arm64 built by GCC and by clang
# (each also with SIMD off), the AAR assembled from the arm32, arm64 and host
# builds (the NDK's stand-in), checked, broken copies of it refused and a
# second packaging compared byte for byte, the host suite under ASan+UBSan
# and under TSan (the concurrency soak included), then a bounded fuzzing run.
#
# Each stage's build and test output goes to build/logs/<stage>.log and is
# printed only when the stage fails; the run ends with a table of every
# stage's time and test count.
#   JOBS=n          parallel build and test jobs (default: all cores)
#   FUZZ_SECONDS=n  core-seconds of fuzzing, over both targets (default 60)
#   UPDATE_DOCS=1   also write that table into docs/testing.md
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

scripts/setup.sh
mkdir -p build/logs

stage_start=0
stage_log=
rows=()
begin() {
  echo "=== $1 ==="
  stage_start=$(date +%s)
  stage_log=build/logs/$(tr ' ,+/()' '-' <<<"$1" | tr -s '-' | sed 's/-$//').log
  : >"${stage_log}"
}
# end NAME [TESTS]
end() {
  rows+=("$(printf '| %s | %d | %s |' "$1" $(( $(date +%s) - stage_start )) "${2:--}")")
}
# Runs a command into the stage's log; on failure shows the log's end.
quiet() {
  "$@" >>"${stage_log}" 2>&1 || {
    echo "--- the last 80 lines of ${stage_log} ---"
    tail -n 80 "${stage_log}"
    echo "FAILED: $*"
    exit 1
  }
}
# The test count of the stage's last ctest run, and its summary line shown.
counted() {
  local line
  line=$(grep -E '^[0-9]+% tests passed' "${stage_log}" | tail -n 1)
  echo "  ${line}" >&2
  sed -n 's/.* out of \([0-9]*\)$/\1/p' <<<"${line}"
}

run_preset() {
  local preset=$1
  shift
  begin "${preset}"
  quiet cmake --preset "${preset}"
  quiet cmake --build --preset "${preset}" -j "${JOBS}"
  quiet ctest --preset "${preset}" -j "${JOBS}" "$@"
  end "${preset}" "$(counted)"
}

# The same binaries on the scalar kernels. YuvArithmetic checks the YUV
# formulas' integer forms and calls no kernel, so the switch cannot change
# it: it ran in the stage before.
run_simd_off() {
  begin "$1, SIMD forced off"
  quiet env VANTREL_DISABLE_SIMD=1 ctest --preset "$1" -j "${JOBS}" -E '^YuvArithmetic\.'
  end "$1, SIMD off" "$(counted)"
}
# The same binaries with the instruction set capped (VANTREL_MAX_ISA), so
# that a weaker level's frame paths run on a CPU that has more.
run_capped() {
  begin "$1, ISA capped at $2"
  quiet env VANTREL_MAX_ISA="$2" ctest --preset "$1" -j "${JOBS}" -E '^YuvArithmetic\.'
  end "$1, at most $2" "$(counted)"
}

run_preset host
run_simd_off host
run_capped host avx2
run_capped host sse2
run_preset arm32
run_simd_off arm32
# clang, as in the NDK: some NEON code paths are compiler-specific.
run_preset arm32-clang
run_preset arm64
run_simd_off arm64
# The package's shape from the three builds above (no NDK here); the
# checker then refuses a broken copy of each property it checks, and a
# second packaging from the same builds must give the same bytes.
begin "AAR (Debian stand-in)"
rm -rf build/aar build/aar-again
quiet env VANTREL_STAND_IN=1 JOBS="${JOBS}" scripts/package_aar.sh build/aar
quiet python3 scripts/check_aar.py --self-test --ndk-major 0 \
  build/aar/vantrel-*-debian-stand-in.aar build/aar/vantrel-*-debian-stand-in-symbols.zip
quiet env VANTREL_STAND_IN=1 JOBS="${JOBS}" scripts/package_aar.sh build/aar-again
for f in build/aar/*; do
  quiet cmp "$f" "build/aar-again/$(basename "$f")"
done
echo "  the AAR checked, every broken copy refused, two packagings identical"
end "AAR (stand-in)"
run_preset arm64-clang
run_simd_off arm64-clang
# Sanitizer options and the soak length come from the test presets.
run_preset asan
run_preset tsan
begin "fuzz, ${FUZZ_SECONDS} core-seconds"
scripts/fuzz.sh "${FUZZ_SECONDS}"
end "fuzz"

table=$(printf '| stage | seconds | tests |\n|---|---:|---:|\n'; printf '%s\n' "${rows[@]}")
echo "stage times:"
echo "${table}"
if [ "${UPDATE_DOCS:-0}" = 1 ]; then
  python3 - "${table}" <<'PY'
import re, sys
path = "docs/testing.md"
text = open(path).read()
new = "<!-- stage times: scripts/test.sh -->\n%s\n<!-- end of stage times -->" % sys.argv[1]
text, n = re.subn(r"<!-- stage times: scripts/test.sh -->.*?<!-- end of stage times -->", new,
                  text, flags=re.S)
if n != 1:
    sys.exit("docs/testing.md has no stage-times markers")
open(path, "w").write(text)
PY
  echo "docs/testing.md: stage table written"
fi
total=0
for r in "${rows[@]}"; do
  n=$(awk -F'|' '{gsub(/ /, "", $4); print $4}' <<<"$r")
  [[ "$n" =~ ^[0-9]+$ ]] && total=$((total + n))
done
echo "${total} passed, 0 failed"
echo "all test suites passed"
