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
#
# The Vulkan target's seeds go to a second folder (see fuzz_vulkan.cc); each
# operation is an opcode byte b%8 and its operands:
#   00, 01 producer   entry(b%4: 0 ProcessBuffer, 1 camera planes, 2 RGBA plane,
#                     3 packed 4:2:2) w h mode seed. mode bit 0: one byte short,
#                     bits 1-2 rotation/90, bits 3-4 flags, bits 5-7 the
#                     ProcessBuffer format (7: none) or the colour space.
#                     Dimension bytes below 0x80 are their value.
#   02, 03 host frame how jump, then per call (how bits 1-2 calls) a b c.
#                     how bit 0: GPU finished first; bit 3: image 1.
#                     jump f0..ff: frame number far ahead. a: fe/ff null
#                     command buffer/image, 6x SRGB, 7x a foreign format.
#                     b&0f: 0 oldLayout UNDEFINED, 1 foreign old, 2 foreign
#                     new, 3 new UNDEFINED (PREINITIALIZED with b bit 4),
#                     else the image's layout; b>>4: the colour layout made.
#                     Foreign layouts read one more byte. c&7: 4 completed one
#                     low, 5 frame 0, 6 below the last accepted, 7 completed
#                     at frame + c>>3.
#   04 Attach         how (0 valid, 1-4 a null member, 5 null pointer)
#   05 Detach
#   06 AcquireNewestFrame, or ReleaseNewestFrame while lent
#   07 sub: odd AllocateBuffersIfNeeded (b%4: 0, 4, the newest frame's, 4*w*h);
#      even: replace image b&1 with the newest frame's size (b bit 1 or no
#      frame: w+1, h+1 from two more bytes)
set -euo pipefail
out=${1:-"$(dirname "$0")/corpus"}
vout=${2:-"$(dirname "$0")/corpus-vulkan"}
mkdir -p "${out}" "${vout}"
seed() { printf "$(echo "$2" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')" >"${out}/$1"; }
vseed() { out=${vout} seed "$@"; }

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

vseed rgbx_recorded         "00 00 10 08 c0 01 04 00 07 00 00 02 02 00 00 04 00"
vseed every_entry           "04 00 00 01 07 05 02 03 07 00 00 02 03 00 00 04 00 00 02 07 05 12 05 07 00 00 02 03 00 00 34 00 00 03 08 05 24 04 07 00 00 02 03 00 00 44 00"
vseed hostile_arguments     "04 00 00 00 08 08 c0 01 07 00 00 02 06 00 fe 04 00 ff 04 00 02 06 00 70 04 00 60 54 00 02 06 00 00 01 03 00 00 02 02 00 00 13 00 02 06 00 00 02 00 00 00 04 05 02 06 00 00 04 06 00 04 07"
vseed frame_numbers         "04 00 00 00 08 08 c0 01 07 00 00 02 02 00 00 04 00 02 02 ff 00 04 00 02 02 00 00 04 06 02 02 00 00 04 07 02 03 00 00 04 00"
vseed attach_detach_loans   "00 00 10 08 c0 01 04 00 07 00 00 02 03 00 00 04 00 06 05 04 00 00 00 10 08 c0 02 02 03 00 00 04 00 06 04 01 04 05 04 00 05"
vseed resize_while_attached "04 00 00 00 10 08 c0 01 07 00 00 02 02 00 00 04 00 07 01 00 02 02 00 00 04 00 07 03 10 08 00 00 10 08 c0 03 02 03 00 00 04 00"
