#!/usr/bin/env bash
# Executed instructions per pixel on ARM at 320x240, ours against libyuv,
# counted exactly by qemu (timing under an emulator means nothing; its
# instruction count does).
#
# Each case runs once and three times in bench/cost/vantrel_cost; half the
# difference is one call, which cancels start-up and frame setup.
#
#   scripts/arm_cost.sh            ARCH=arm32 (default): arm32 preset (GCC),
#                                  build/arm-cost, under qemu-arm
#   ARCH=arm64 scripts/arm_cost.sh arm64 preset (GCC), build/arm64-cost, under
#                                  qemu-aarch64, beside Debian's arm64 libyuv
#                                  (built with NEON) in the same run
#   COMPILER=clang                 the -clang preset of that ARCH: same flags
#                                  built by clang, the compiler family of the
#                                  NDK (build/arm-cost-clang, build/arm64-cost-clang)
#   BUILD=dir                      another build directory
#
# Prints a markdown table; exits 1 when a figure misses its target.
set -euo pipefail
cd "$(dirname "$0")/.."

ARCH=${ARCH:-arm32}
COMPILER=${COMPILER:-gcc}
case "$ARCH" in
  arm32) QEMU=qemu-arm; BASE_PRESET=arm32; BASE_BUILD=build/arm-cost
         FLAGS="-march=armv7-a -mfpu=neon -mfloat-abi=hard -mthumb" ;;
  arm64) QEMU=qemu-aarch64; BASE_PRESET=arm64; BASE_BUILD=build/arm64-cost
         FLAGS="-march=armv8-a" ;;
  *) echo "ARCH must be arm32 or arm64" >&2; exit 2 ;;
esac
case "$COMPILER" in
  gcc) BUILD=${BUILD:-$BASE_BUILD}; PRESET=$BASE_PRESET ;;
  clang) BUILD=${BUILD:-$BASE_BUILD-clang}; PRESET=$BASE_PRESET-clang ;;
  *) echo "COMPILER must be gcc or clang" >&2; exit 2 ;;
esac
JOBS=${JOBS:-$(nproc)}

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
if ! { cmake --preset "$PRESET" -B "$BUILD" -DVANTREL_BUILD_COST_DRIVER=ON &&
       cmake --build "$BUILD" -j "$JOBS" --target vantrel_cost; } >"$TMP/build.log" 2>&1; then
  cat "$TMP/build.log" >&2
  exit 1
fi
DRIVER="$BUILD/bench/cost/vantrel_cost"

# One translated block per instruction and no block chaining, so every
# executed instruction logs one "Trace" line (Thumb-2 included). Newer qemu
# renamed -singlestep to -one-insn-per-tb.
if "$QEMU" -h | grep -q -- '-one-insn-per-tb'; then STEP=-one-insn-per-tb; else STEP=-singlestep; fi
count() {  # case repeat -> instructions executed by the whole process
  "$QEMU" "$STEP" -d nochain,exec -D /dev/stdout "$DRIVER" "$1" "$2" | grep -c '^Trace' || true
}
export -f count
export QEMU STEP DRIVER

PIXELS=$((320 * 240))
# arm32 targets for packed 4:2:2: 0.85 of the instructions per pixel of
# Debian's NEON libyuv, which exists for arm64 only (its armhf build has no
# NEON): YUY2ToARGB and UYVYToARGB, 3.00 each, measured by ARCH=arm64.
YUY2_NEON_REF32=$(awk 'BEGIN { printf "%.2f", 0.85 * 3.00 }')
UYVY_NEON_REF32=$(awk 'BEGIN { printf "%.2f", 0.85 * 3.00 }')
# case label | ours | libyuv counterpart | its name | arm32 target: libyuv's
# NEON figure (instr/pixel; Debian's armhf libyuv has no NEON) | arm64 target:
# a factor on the arm64 libyuv figure measured in this run
ROWS=(
  "NV21 -> RGBA|ours-nv21|libyuv-nv21|NV21ToABGR|3.47|0.85"
  "NV12 -> RGBA|ours-nv12|libyuv-nv12|NV12ToABGR|3.47|0.85"
  "I420 -> RGBA|ours-i420|libyuv-i420|I420ToABGR|3.47|0.85"
  "RAW grey -> RGBA|ours-raw|libyuv-raw|J400ToARGB|0.75|1"
  "RGB24 -> RGBA|ours-rgb24|libyuv-rgb24|RGB24ToARGB|0.50|1"
  "RGB565 -> RGBA|ours-rgb565|libyuv-rgb565|RGB565ToARGB|1.75|1"
  "flags 8 (mirror)|ours-flip8|libyuv-flip8|ARGBMirror|1.04|1"
  "flags 16 (vertical flip)|ours-flip16|libyuv-flip16|ARGBCopy, height < 0|0.54|1"
  "flags 24 (rotate 180)|ours-flip24|libyuv-flip24|ARGBRotate 180|1.31|1"
  "YUYV -> RGBA (ProcessPackedYUV422)|ours-yuyv|libyuv-yuy2|YUY2ToARGB|${YUY2_NEON_REF32}|0.85"
  "UYVY -> RGBA (ProcessPackedYUV422)|ours-uyvy|libyuv-uyvy|UYVYToARGB|${UYVY_NEON_REF32}|0.85"
  "ProcessBuffer NV21, flags 0|ours-process-nv21-0||||"
  "ProcessBuffer NV21, flags 24|ours-process-nv21-24|||4.80|"
)

# Camera planes, against the packed entry and the unturned frame:
# label, case, the case it is compared with, the largest ratio allowed.
CAMERA_ROWS=(
  "ProcessYUVPlanes NV21 planes, rotation 0|ours-camera-nv21-0|ours-process-nv21-0|1.05"
  "ProcessYUVPlanes NV21 planes, rotation 90|ours-camera-nv21-90|ours-camera-nv21-0|1.50"
  "ProcessRGBAPlane, rotation 0|ours-camera-rgba-0||"
  "ProcessRGBAPlane, rotation 90|ours-camera-rgba-90|ours-camera-rgba-0|"
  "ProcessPackedYUV422 YUYV padded rows, rotation 0|ours-camera-yuyv-0|ours-yuyv|"
  "ProcessPackedYUV422 YUYV padded rows, rotation 90|ours-camera-yuyv-90|ours-camera-yuyv-0|"
)

jobs=()
for row in "${ROWS[@]}"; do
  IFS='|' read -r _ ours yuv _ _ _ <<<"$row"
  for c in $ours $yuv; do jobs+=("$c 1" "$c 3"); done
done
for row in "${CAMERA_ROWS[@]}"; do
  IFS='|' read -r _ c _ _ <<<"$row"
  jobs+=("$c 1" "$c 3")
done
printf '%s\n' "${jobs[@]}" |
  xargs -P "$JOBS" -L 1 bash -c 'count "$0" "$1" > "'"$TMP"'/$0.$1"'

per_pixel() {  # case -> instructions per pixel of one call
  local one three
  one=$(cat "$TMP/$1.1")
  three=$(cat "$TMP/$1.3")
  awk -v a="$one" -v b="$three" -v p="$PIXELS" -v d="${2:-2}" \
    'BEGIN { printf "%.*f", d, (b - a) / 2 / p }'
}

echo "Instructions per pixel, 320x240, $QEMU $("$QEMU" --version | head -1 | awk '{print $3}')," \
     "$COMPILER build of the $BASE_PRESET preset ($FLAGS)"
echo
if [ "$ARCH" = arm32 ]; then
  echo "| Case | Ours | libyuv armhf (Debian, no NEON) | libyuv NEON reference | Verdict |"
else
  echo "| Case | Ours | libyuv arm64 (Debian, NEON) | Target | Verdict |"
fi
echo "| --- | ---: | ---: | ---: | --- |"
status=0
for row in "${ROWS[@]}"; do
  IFS='|' read -r label ours yuv yuvname ref32 factor64 <<<"$row"
  o=$(per_pixel "$ours")
  y="-"
  yv=""
  if [ -n "$yuv" ]; then
    yv=$(per_pixel "$yuv")
    y="$yv ($yuvname)"
  fi
  ref=""
  refcol="-"
  if [ "$ARCH" = arm32 ] && [ -n "$ref32" ]; then
    ref=$ref32
    if [ -n "$yuv" ]; then refcol="$ref"; else refcol="target $ref"; fi
  elif [ "$ARCH" = arm64 ] && [ -n "$factor64" ]; then
    ref=$(awk -v y="$yv" -v f="$factor64" 'BEGIN { printf "%.2f", y * f }')
    if [ "$factor64" = 1 ]; then refcol="<= $ref (libyuv)"; else refcol="<= $ref (${factor64}x libyuv)"; fi
  fi
  verdict="-"
  if [ -n "$ref" ]; then
    if awk -v o="$o" -v r="$ref" 'BEGIN { exit !(o <= r) }'; then
      if [ "$ARCH" = arm64 ]; then
        verdict="met ($(awk -v o="$o" -v y="$yv" 'BEGIN { printf "%.2f", o / y }') of libyuv)"
      else
        verdict="met ($(awk -v o="$o" -v r="$ref" 'BEGIN { printf "%.2fx", r / o }') fewer)"
      fi
    else
      verdict="NOT met"
      status=1
    fi
  fi
  echo "| $label | $o | $y | $refcol | $verdict |"
done

echo
echo "| Camera case | Ours | Compared with | Ratio | Target | Verdict |"
echo "| --- | ---: | --- | ---: | ---: | --- |"
for row in "${CAMERA_ROWS[@]}"; do
  IFS='|' read -r label c base limit <<<"$row"
  o=$(per_pixel "$c")
  if [ -z "$base" ]; then
    echo "| $label | $o | - | - | - | - |"
    continue
  fi
  b=$(per_pixel "$base")
  ratio=$(awk -v o="$o" -v b="$b" 'BEGIN { printf "%.3f", o / b }')
  verdict="-"
  if [ -n "$limit" ]; then
    if awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r <= l) }'; then
      verdict="met"
    else
      verdict="NOT met"
      status=1
    fi
  fi
  echo "| $label | $o | $base ($b) | $ratio | ${limit:--} | $verdict |"
done

# A quarter turn of packed 4:2:2 may cost per pixel what it costs the camera
# planes over their rotation 0.
turn422=$(awk -v a="$(per_pixel ours-camera-yuyv-90 4)" -v b="$(per_pixel ours-camera-yuyv-0 4)" \
  'BEGIN { printf "%.3f", a - b }')
turnPlanes=$(awk -v a="$(per_pixel ours-camera-nv21-90 4)" -v b="$(per_pixel ours-camera-nv21-0 4)" \
  'BEGIN { printf "%.3f", a - b }')
if awk -v t="$turn422" -v p="$turnPlanes" 'BEGIN { exit !(t <= p) }'; then
  verdict="met"
else
  verdict="NOT met"
  status=1
fi
echo
echo "Rotation 90 over rotation 0, instructions per pixel: packed 4:2:2 YUYV $turn422," \
     "NV21 camera planes $turnPlanes (target: at most the planes'): $verdict"
exit $status
