#!/usr/bin/env bash
# Builds the host preset's benchmark and prints, per case and frame size, the
# median time of ours, of libyuv's counterpart, and their ratio (below 1.0:
# ours is faster). Repetitions run interleaved in random order so that load
# from other processes falls on both sides alike.
#
#   REPETITIONS  repetitions per benchmark (default 25)
#   MIN_TIME     seconds per repetition (default 0.03)
#   BUILD_DIR    build directory (default: the host preset's)
#   FILTER       --benchmark_filter regex (default: all)
#   NO_BUILD=1   use the existing binary
set -euo pipefail
cd "$(dirname "$0")/.."
REPETITIONS=${REPETITIONS:-25}
MIN_TIME=${MIN_TIME:-0.03}
BUILD_DIR=${BUILD_DIR:-build/host}
FILTER=${FILTER:-.}

if [ "${NO_BUILD:-0}" != 1 ]; then
  cmake --preset host -B "${BUILD_DIR}" >/dev/null
  cmake --build "${BUILD_DIR}" --target vantrel_bench -j "$(nproc)" >/dev/null
fi

csv=$(mktemp)
trap 'rm -f "${csv}"' EXIT
"${BUILD_DIR}/bench/vantrel_bench" \
  --benchmark_filter="${FILTER}" \
  --benchmark_min_time="${MIN_TIME}" \
  --benchmark_repetitions="${REPETITIONS}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_format=csv >"${csv}" 2>/dev/null

# Registration order, which random interleaving does not keep in the output.
"${BUILD_DIR}/bench/vantrel_bench" --benchmark_filter="${FILTER}" --benchmark_list_tests=true \
  >"${csv}.order"
trap 'rm -f "${csv}" "${csv}.order"' EXIT

# Rows look like "NV21ToRGBA/ours/1920/1080_median",iterations,real_time,...
awk -F, -v orderFile="${csv}.order" '
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, p, "/")
    key = p[1] "/" p[3] "x" p[4]
    t[key, p[2]] = $3; unit = $5
  }
  END {
    while ((getline line < orderFile) > 0) {
      split(line, p, "/")
      key = p[1] "/" p[3] "x" p[4]
      if (!(key in seen)) { seen[key] = 1; order[n++] = key }
    }
    printf "%-28s %-10s %12s %12s %8s\n", "case", "size", "ours", "libyuv", "ratio"
    for (i = 0; i < n; ++i) {
      split(order[i], k, "/")
      o = t[order[i], "ours"]; l = t[order[i], "libyuv"]
      printf "%-28s %-10s %10.1f%s %10.1f%s %8.3f\n", k[1], k[2], o / 1000, "us", l / 1000, "us",
             (l > 0 ? o / l : 0)
    }
  }' "${csv}"
