#!/usr/bin/env bash
# Writes the seed corpus: one small input per situation worth starting from.
# Encoding (read from the front, see fuzz_pipeline.cc): an opcode byte
#   00 ProcessBuffer  fmt w h flags lengthMode seed   (seed bit 0: read back)
#   01 SetTexture     handle w h                      (odd handle: non-null)
#   02 render event
#   03 converter      which(0 RAW,1 RGB,2 RGB565,3 YUV,4 NV12,5 NV21) w h seed
#   04 ApplyTransformation  w h flags seed
#   05 callback       sub (0 plain,1 self-removing,2 throwing,3 unregister,
#                          4 unregister other, 5 notify w h)
#   06 AllocateBuffersIfNeeded  even byte, then size/4
#   07 JNI entry      fmt w h flags mode(bit0 raw length, bit1 non-direct,
#                                         bit2 raw capacity, bit3 null buffer) ...
#   08 AcquireNewestFrame
#   09 ReleaseNewestFrame
#   0a ProcessYUVPlanes  w h rot flags cs layout [ps] yStride uvStride nulls seed
#                        yLen uLen vLen
#      rot: 00..07 -> 0 90 180 270 -90 45 360 1, ff: next four bytes;
#      cs: b%6-1, ff: next four bytes; layout bits 0-1: 0 planar, 1 one block
#      U first, 2 one block V first, 3 apart; bits 4-5: pixel stride - 2;
#      bit 6: through JNI; bit 7: pixel stride from the next (stride) byte.
#      stride byte: 00-7f minimum + b&1f, 80-9f below it, a0-bf zero or
#      negative, c0-df near INT_MAX, e0-ff next four bytes. nulls: bits 0-2
#      null y/u/v (JNI: b%8 per plane 0 null, 1 non-direct). Lengths as
#      lengthMode, except that mode 1 always reads its byte.
#   0b ProcessRGBAPlane  w h rot flags mode(bit0 null, bit6 JNI) stride seed len
#   0c ProcessPackedYUV422  w h rot flags cs layout mode stride seed len
#      layout: b%4-1 (01 YUYV, 02 UYVY, 00 and 03 refused), ff: next four
#      bytes; cs, mode, stride and len as for 0a and 0b (stride from 2*w).
# fmt byte b means format b%10-1 (00 = -1, 07 = RGBX, 09 = 8); a dimension
# byte below 0x80 is its value, a0.. are -1.., d0..df big values (d9 = 65536).
# lengthMode: 0 exact, 1 short by 1+next byte, 2 long by next byte, 3 zero,
# 4 next four bytes, 5 UINT32_MAX; high nibble f: null data.
set -euo pipefail
out=${1:-"$(dirname "$0")/corpus"}
mkdir -p "${out}"
seed() { printf "$(echo "$2" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')" >"${out}/$1"; }

seed rgbx_2x2_flips       "00 07 02 02 18 00 01"
seed yuv_3x3_odd          "00 02 03 03 08 00 03"
seed nv21_one_row_odd     "00 04 05 01 10 00 01"
seed one_pixel_each       "00 01 01 01 00 00 01 00 02 01 01 00 00 01 00 03 01 01 08 00 01 00 04 01 01 10 00 01 00 05 01 01 18 00 01 00 06 01 01 00 00 01 00 07 01 01 08 00 01"
seed short_and_long       "00 02 04 04 00 01 00 05 00 05 07 03 00 02 09 05 00 06 06 02 00 03 01"
seed bad_formats          "00 00 02 02 00 00 00 00 08 02 02 00 00 00 00 09 02 02 00 00 00 00 ff 00 00 00 80 02 02 00 00 00"
seed bad_sizes            "00 07 a0 02 00 00 00 00 07 02 c4 00 00 00 00 07 d9 d9 00 00 00 00 07 d4 d4 00 05 00 00 01 00 00 03 00 00 00 02 00 05 00 00 00 f0 00"
seed texture_render       "05 00 00 07 02 02 00 00 00 01 01 02 02 02 01 01 03 02 02 01 00 02 02 02 00 07 00 00 00 00 00 02"
seed callbacks            "05 01 00 01 02 02 00 00 00 05 02 00 02 02 02 00 00 00 05 05 03 04 05 03 05 00 05 05 07 01"
seed converters           "03 00 03 03 01 03 01 05 01 02 03 02 07 03 07 03 03 04 03 05 01 03 05 05 01 01 03 03 a1 a1 00 03 00 d9 d9 00"
seed transforms           "04 05 03 18 01 04 01 01 08 00 04 02 07 10 02 04 a0 a0 18 00 04 d9 d9 18 01"
seed allocate_render      "06 00 04 01 01 02 02 02 06 00 00 02 06 00 10 02"
seed lending              "00 07 04 02 00 00 00 08 08 01 01 04 02 02 00 07 04 02 08 00 00 02 00 07 03 03 00 00 00 02 06 00 08 09 02 08 09 02"
seed jni                  "07 07 02 02 00 00 10 00 10 00 07 02 03 03 00 02 0e 00 07 07 02 02 00 01 ff ff ff ff 10 00 07 01 02 02 00 08 04 00"
seed camera_planes        "0a 05 03 01 00 02 01 00 00 00 01 00 00 00 0a 07 06 03 18 01 02 05 05 00 03 00 00 00 0a 09 04 02 08 03 13 02 03 00 05 00 00 00 0a 21 11 01 10 02 00 00 00 00 07 00 00 00"
seed camera_planes_jni    "0a 06 04 01 08 02 41 00 00 12 01 00 00 00 0a 06 04 00 00 02 41 00 00 00 01 00 00 00 0a 06 04 03 00 01 42 00 00 09 01 00 00 00"
seed camera_hostile       "0a 05 03 05 00 02 01 00 00 00 01 00 00 00 0a 05 03 00 00 04 01 00 00 00 01 00 00 00 0a 05 03 00 00 02 81 a1 00 00 00 01 00 00 00 0a 05 03 00 00 02 81 c0 00 00 00 01 00 00 00 0a 05 03 00 00 02 01 80 00 00 01 00 00 00 0a 05 03 00 00 02 01 00 80 00 01 00 00 00 0a 05 03 00 00 02 01 c0 00 00 01 00 00 00 0a 05 03 00 00 02 01 00 00 00 01 01 00 00 00 0a 05 03 00 00 02 01 00 00 00 01 00 02 04 00 0a 05 03 00 00 02 01 00 00 03 01 00 00 00 0a d9 d9 00 00 02 01 00 00 00 01 00 00 00 0a 00 03 00 00 02 01 00 00 00 01 00 00 00"
seed camera_rgba          "0b 07 04 01 08 00 03 01 00 0b 07 04 03 10 00 00 01 00 0b 07 04 00 00 01 00 01 00 0b 07 04 05 00 00 00 01 00 0b 07 04 00 00 00 80 01 00 0b 07 04 02 00 40 04 01 00 0b 07 04 01 00 40 c0 01 02 00"
seed packed_422           "0c 08 04 00 00 01 01 00 00 01 00 0c 07 03 01 08 04 02 00 10 00 00 0c 06 05 03 18 02 01 00 00 01 00 0c 02 01 02 00 00 02 00 00 00 00"
seed packed_422_jni       "0c 08 04 01 00 01 01 42 00 01 00 0c 08 04 00 00 01 02 40 00 00 00 0c 08 04 00 00 01 01 41 00 00 00 0c 08 04 00 00 01 01 42 00 00 01 00"
seed packed_422_hostile   "0c 07 04 00 00 01 01 00 00 00 00 0c 08 04 00 00 01 00 00 00 00 00 0c 08 04 00 00 01 03 00 00 00 00 0c 08 04 00 00 01 ff 02 00 00 00 00 00 00 00 0c 08 04 05 00 01 01 00 00 00 00 0c 08 04 00 00 05 01 00 00 00 00 0c 08 04 00 00 01 01 00 80 00 00 0c 08 04 00 00 01 01 00 c0 00 00 0c 08 04 00 00 01 01 00 00 00 01 00 0c 08 04 00 00 01 01 01 00 00 00 0c d9 d9 00 00 01 01 00 00 00 00 0c a0 04 00 00 01 01 00 00 00 00 0c 08 04 00 00 01 01 00 e0 ff ff ff 7f 00 00"
