import com.vorlek.kavim.KavimManager;
import com.vorlek.kavim.KavimStream;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * A real JVM calling libVantrel through the sample KavimManager class, with a
 * real GLES2 host (jvm_test_helper) receiving the frames. Exits 0 when every
 * check passes, 1 on any failure, 77 when no surfaceless GL is available.
 *
 * Properties: vantrel.library.path (libVantrel.so), vantrel.jvmtest.helper
 * (the helper library). The log capture library must be in LD_PRELOAD.
 */
public final class JvmClientTest {
  static {
    System.load(System.getProperty("vantrel.jvmtest.helper"));
  }

  private static native String captureStatus();
  private static native String glStart();
  private static native void glStop();
  private static native void registerCallback(int id);
  private static native void unregisterCallback(int id);
  private static native int[] callbacks();
  private static native String[] takeLogs();
  private static native byte[] renderAndRead(int eventId);
  private static native String lastError();
  private static native byte[] streamRenderAndRead(int stream, int width, int height);

  private static final int W = 640;
  private static final int H = 480;
  private static final int NV21_BYTES = W * H * 3 / 2;
  private static final int CALLBACK_ID = 31;

  private static int checks;
  private static final List<String> failures = new ArrayList<>();

  private static void check(boolean ok, String what) {
    ++checks;
    if (!ok) {
      failures.add(what);
      System.out.println("FAIL: " + what);
    }
  }

  private static void expectLogs(String step, String... want) {
    String[] got = takeLogs();
    check(Arrays.equals(got, want),
        step + ": log lines " + Arrays.toString(got) + ", want " + Arrays.toString(want));
  }

  private static void expectCallbacks(String step, int calls) {
    int got = callbacks()[0];
    check(got == calls, step + ": " + got + " callbacks so far, want " + calls);
  }

  // ---- Reference NV21 -> RGBA, written from the format definition -------

  private static int clamp(int v) {
    return v < 0 ? 0 : Math.min(v, 255);
  }

  private static byte[] expectedNv21(byte[] src, int flags) {
    byte[] out = new byte[W * H * 4];
    for (int i = 0; i < H; ++i) {
      for (int j = 0; j < W; ++j) {
        int si = (flags & KavimManager.FLIP_VERTICAL) != 0 ? H - 1 - i : i;
        int sj = (flags & KavimManager.FLIP_HORIZONTAL) != 0 ? W - 1 - j : j;
        int y = src[si * W + sj] & 0xFF;
        int pair = W * H + (si / 2) * W + (sj & ~1);
        int v = src[pair] & 0xFF;
        int u = src[pair + 1] & 0xFF;
        int c = 298 * (Math.max(y, 16) - 16);
        int d = u - 128;
        int e = v - 128;
        int o = (i * W + j) * 4;
        out[o] = (byte) clamp((c + 409 * e + 128) >> 8);
        out[o + 1] = (byte) clamp((c - 100 * d - 208 * e + 128) >> 8);
        out[o + 2] = (byte) clamp((c + 516 * d + 128) >> 8);
        out[o + 3] = (byte) 255;
      }
    }
    return out;
  }

  private static byte[] frame(long seed) {
    byte[] b = new byte[NV21_BYTES];
    long s = seed;
    for (int k = 0; k < b.length; ++k) {
      s = s * 6364136223846793005L + 1442695040888963407L;
      b[k] = (byte) (s >>> 56);
    }
    return b;
  }

  private static ByteBuffer direct(byte[] content, int capacity) {
    ByteBuffer buf = ByteBuffer.allocateDirect(capacity);
    buf.put(content, 0, Math.min(content.length, capacity));
    buf.rewind();
    return buf;
  }

  private static void expectTexture(String step, byte[] want) {
    expectTextureOf(step, want, W);
  }

  private static void expectTextureOf(String step, byte[] want, int width) {
    byte[] got = renderAndRead(0);
    if (got == null) {
      check(false, step + ": render/read back failed: " + lastError());
      return;
    }
    int diff = -1;
    for (int k = 0; k < Math.min(got.length, want.length); ++k) {
      if (got[k] != want[k]) {
        diff = k;
        break;
      }
    }
    check(got.length == want.length && diff < 0,
        step + ": texture differs from the expected frame"
            + (diff >= 0 ? " at byte " + diff + " (pixel " + (diff / 4 % width) + "," + (diff / 4 / width)
                    + "): got " + (got[diff] & 0xFF) + ", want " + (want[diff] & 0xFF)
                : ", " + got.length + " bytes vs " + want.length));
    expectLogs(step + ", render event");
  }


  // ---- Camera planes, laid out the way Image.getPlanes() hands them over --

  /** Full-range (JFIF) YUV to RGBA, from the colour definition. */
  private static void fullRange(int y, int u, int v, byte[] out, int o) {
    int c = 256 * y;
    int d = u - 128;
    int e = v - 128;
    out[o] = (byte) clamp((c + 359 * e + 128) >> 8);
    out[o + 1] = (byte) clamp((c - 88 * d - 183 * e + 128) >> 8);
    out[o + 2] = (byte) clamp((c + 454 * d + 128) >> 8);
    out[o + 3] = (byte) 255;
  }

  /** Input pixel {i, j} shown at output (r, c) of a w x h image turned and flipped. */
  private static int[] sourceOf(int w, int h, int rotation, int flags, int r, int c) {
    boolean quarter = rotation == 90 || rotation == 270;
    int ow = quarter ? h : w;
    int oh = quarter ? w : h;
    if ((flags & KavimManager.FLIP_HORIZONTAL) != 0) c = ow - 1 - c;
    if ((flags & KavimManager.FLIP_VERTICAL) != 0) r = oh - 1 - r;
    switch (rotation) {
      case 0: return new int[] {r, c};
      case 90: return new int[] {h - 1 - c, r};
      case 180: return new int[] {h - 1 - r, w - 1 - c};
      default: return new int[] {c, w - 1 - r};
    }
  }

  private static ByteBuffer slice(ByteBuffer block, int from, int to) {
    ByteBuffer d = block.duplicate();
    d.position(from);
    d.limit(to);
    return d.slice();
  }

  private static void cameraPlanes() {
    // An odd-sized image with padded rows: Y stride 648, chroma rows of 648
    // bytes holding 320 interleaved V,U pairs, U one byte after V.
    final int w = 639;
    final int h = 479;
    final int yStride = 648;
    final int uvStride = 648;
    final int ch = (h + 1) / 2;
    final int cw = (w + 1) / 2;
    byte[] content = frame(7);
    ByteBuffer yBlock = direct(content, (h - 1) * yStride + w);
    int uvBytes = (ch - 1) * uvStride + (cw - 1) * 2 + 1;
    byte[] chroma = frame(8);
    ByteBuffer uvBlock = direct(chroma, uvBytes + 1);
    ByteBuffer y = slice(yBlock, 0, yBlock.capacity());
    ByteBuffer v = slice(uvBlock, 0, uvBytes);
    ByteBuffer u = slice(uvBlock, 1, uvBytes + 1);
    int callsBefore = callbacks()[0];
    int flags = KavimManager.FLIP_HORIZONTAL;  // a front camera's mirror
    KavimManager.ProcessImagePlanes(y, u, v, yStride, uvStride, 2, w, h,
        KavimManager.ROTATION_90, flags, KavimManager.COLOR_SPACE_BT601_FULL);
    expectLogs("camera planes, turned", "D/NativeCode: Resized buffers to new size: "
        + (w * h * 4));
    expectCallbacks("camera planes, turned", callsBefore + 1);
    int[] cb = callbacks();
    check(cb[2] == h && cb[3] == w && cb[4] == 1,
        "camera planes: callback (id, w, h, sizeChanged) = " + Arrays.toString(cb));
    byte[] want = new byte[w * h * 4];
    for (int r = 0; r < w; ++r) {
      for (int c = 0; c < h; ++c) {
        int[] ij = sourceOf(w, h, 90, flags, r, c);
        int ci = (ij[0] / 2) * uvStride + (ij[1] / 2) * 2;
        fullRange(content[ij[0] * yStride + ij[1]] & 0xFF, chroma[ci + 1] & 0xFF,
            chroma[ci] & 0xFF, want, (r * h + c) * 4);
      }
    }
    expectTextureOf("camera planes, turned", want, h);

    // Refusals: one line each, nothing stored.
    ByteBuffer heap = ByteBuffer.wrap(content);
    KavimManager.ProcessImagePlanes(null, null, null, yStride, uvStride, 2, w, h, 0, 0, 1);
    expectLogs("null planes", "E/NativeCode: Null plane passed as input: y=(nil), u=(nil), v=(nil)");
    KavimManager.ProcessImagePlanes(heap, heap, heap, yStride, uvStride, 2, w, h, 0, 0, 1);
    expectLogs("array-backed planes",
        "E/NativeCode: Null plane passed as input: y=(nil), u=(nil), v=(nil)");
    ByteBuffer shortY = slice(yBlock, 0, yBlock.capacity() - 1);
    KavimManager.ProcessImagePlanes(shortY, u, v, yStride, uvStride, 2, w, h, 0, 0, 1);
    expectLogs("Y plane one byte short", "E/NativeCode: Y plane too short for 639x479: "
        + (yBlock.capacity() - 1) + " bytes given, " + yBlock.capacity() + " needed");
    KavimManager.ProcessImagePlanes(y, u, v, yStride, uvStride, 2, w, h, 45, 0, 1);
    expectLogs("rotation 45",
        "E/NativeCode: Unsupported rotation: 45 (must be 0, 90, 180 or 270)");
    KavimManager.ProcessRGBAPlane(null, 4 * w, w, h, 0, 0);
    expectLogs("null RGBA plane", "E/NativeCode: Null plane passed as input: rgba=(nil)");
    expectCallbacks("refused planes", callsBefore + 1);
    expectTextureOf("refused planes, texture unchanged", want, h);

    // A padded RGBA_8888 plane, turned 270 and flipped top-bottom.
    final int rw = 100;
    final int rh = 37;
    final int rStride = 4 * rw + 24;
    byte[] rgba = frame(9);
    ByteBuffer rBlock = direct(rgba, (rh - 1) * rStride + 4 * rw);
    int vflip = KavimManager.FLIP_VERTICAL;
    KavimManager.ProcessRGBAPlane(slice(rBlock, 0, rBlock.capacity()), rStride, rw, rh,
        KavimManager.ROTATION_270, vflip);
    expectLogs("RGBA plane", "D/NativeCode: Resized buffers to new size: " + (rw * rh * 4));
    byte[] wantRgba = new byte[rw * rh * 4];
    for (int r = 0; r < rw; ++r) {
      for (int c = 0; c < rh; ++c) {
        int[] ij = sourceOf(rw, rh, 270, vflip, r, c);
        System.arraycopy(rgba, ij[0] * rStride + 4 * ij[1], wantRgba, (r * rh + c) * 4, 4);
      }
    }
    expectTextureOf("RGBA plane", wantRgba, rh);
  }

  // ---- Decoder, screen and USB camera frames --------------------------------
  // The recipes of docs/recipes.md, as it shows them.

  /** Sends one MediaCodec output buffer (NV12 or I420) to the library. */
  static void sendCodecBuffer(ByteBuffer out, boolean planar, int stride, int sliceHeight,
      int left, int top, int right, int bottom, int rotation, int colorSpace) {
    int width = right - left + 1;
    int height = bottom - top + 1;
    int chroma = stride * sliceHeight;
    ByteBuffer y = view(out, top * stride + left);
    if (planar) {  // I420: U, then V, each half the stride and half the slice height
      int uvStride = stride / 2;
      int u = chroma + (top / 2) * uvStride + left / 2;
      int v = u + uvStride * (sliceHeight / 2);
      KavimManager.ProcessImagePlanes(y, view(out, u), view(out, v), stride, uvStride, 1,
          width, height, rotation, 0, colorSpace);
    } else {  // NV12: one plane of U,V pairs
      int u = chroma + (top / 2) * stride + left;
      KavimManager.ProcessImagePlanes(y, view(out, u), view(out, u + 1), stride, stride, 2,
          width, height, rotation, 0, colorSpace);
    }
  }

  /** A view of buffer from offset bytes past its position (empty past its limit). */
  static ByteBuffer view(ByteBuffer buffer, int offset) {
    ByteBuffer d = buffer.duplicate();
    d.position(Math.min(d.position() + offset, d.limit()));
    return d.slice();
  }

  /** Sends one RGBA_8888 screen image (rows rowStride bytes apart) to the library. */
  static void sendScreenPlane(ByteBuffer plane, int rowStride, int width, int height) {
    KavimManager.ProcessRGBAPlane(plane, rowStride, width, height, KavimManager.ROTATION_0, 0);
  }

  private static byte[] bytes(int n, long seed) {
    byte[] b = new byte[n];
    long s = seed;
    for (int k = 0; k < n; ++k) {
      s = s * 6364136223846793005L + 1442695040888963407L;
      b[k] = (byte) (s >>> 56);
    }
    return b;
  }

  /** YUV to RGBA in each colour space, from the colour definitions. */
  private static void yuvPixel(int colorSpace, int y, int u, int v, byte[] out, int o) {
    // {full range, R from E, G from D, G from E, B from D}
    final int[][] k = {{0, 409, -100, -208, 516}, {1, 359, -88, -183, 454},
        {0, 459, -55, -136, 541}, {1, 403, -48, -120, 475}};
    int[] m = k[colorSpace];
    int c = m[0] == 1 ? 256 * y : 298 * (Math.max(y, 16) - 16);
    int d = u - 128;
    int e = v - 128;
    out[o] = (byte) clamp((c + m[1] * e + 128) >> 8);
    out[o + 1] = (byte) clamp((c + m[2] * d + m[3] * e + 128) >> 8);
    out[o + 2] = (byte) clamp((c + m[4] * d + 128) >> 8);
    out[o + 3] = (byte) 255;
  }

  private static void colorSpaceFromTheFormat() {
    // {KEY_COLOR_STANDARD, KEY_COLOR_RANGE, colour space}: BT709 = 1,
    // BT601_PAL = 2, BT601_NTSC = 4, BT2020 = 6; FULL = 1, LIMITED = 2;
    // 0 when the key is absent.
    int[][] cases = {{1, 1, KavimManager.COLOR_SPACE_BT709_FULL},
        {1, 2, KavimManager.COLOR_SPACE_BT709_LIMITED}, {1, 0, KavimManager.COLOR_SPACE_BT709_LIMITED},
        {2, 1, KavimManager.COLOR_SPACE_BT601_FULL}, {4, 1, KavimManager.COLOR_SPACE_BT601_FULL},
        {4, 2, KavimManager.COLOR_SPACE_BT601_LIMITED}, {2, 0, KavimManager.COLOR_SPACE_BT601_LIMITED},
        {0, 0, KavimManager.COLOR_SPACE_BT601_LIMITED}, {0, 1, KavimManager.COLOR_SPACE_BT601_FULL},
        {6, 2, KavimManager.COLOR_SPACE_BT601_LIMITED}};
    for (int[] c : cases) {
      int got = KavimManager.colorSpaceOf(c[0], c[1]);
      check(got == c[2], "colorSpaceOf(" + c[0] + ", " + c[1] + ") = " + got + ", want " + c[2]);
    }
  }

  /**
   * A decoder's output buffer: the picture (w x h, random) in the crop at
   * (left, top) of a stride x sliceHeight slice, every other byte luma 255 /
   * chroma 0, the data starting `offset` bytes into the buffer. Sends it by
   * the recipe and checks the texture against the picture alone.
   */
  private static void codecBuffer(String step, boolean planar, int stride, int sliceHeight,
      int left, int top, int w, int h, int offset, int rotation, int colorSpace, long seed) {
    int luma = stride * sliceHeight;
    byte[] data = new byte[offset + luma + luma / 2];
    Arrays.fill(data, offset, offset + luma, (byte) 255);
    byte[] py = bytes(w * h, seed);
    int cw = (w + 1) / 2;
    int ch = (h + 1) / 2;
    byte[] pu = bytes(cw * ch, seed + 1);
    byte[] pv = bytes(cw * ch, seed + 2);
    for (int i = 0; i < h; ++i) {
      System.arraycopy(py, i * w, data, offset + (top + i) * stride + left, w);
    }
    for (int i = 0; i < ch; ++i) {
      for (int j = 0; j < cw; ++j) {
        if (planar) {
          int at = offset + luma + (top / 2 + i) * (stride / 2) + left / 2 + j;
          data[at] = pu[i * cw + j];
          data[at + (stride / 2) * (sliceHeight / 2)] = pv[i * cw + j];
        } else {
          int at = offset + luma + (top / 2 + i) * stride + left + 2 * j;
          data[at] = pu[i * cw + j];
          data[at + 1] = pv[i * cw + j];
        }
      }
    }
    ByteBuffer out = direct(data, data.length);
    out.position(offset);  // as MediaCodec sets it: BufferInfo.offset
    int callsBefore = callbacks()[0];
    sendCodecBuffer(out, planar, stride, sliceHeight, left, top, left + w - 1, top + h - 1,
        rotation, colorSpace);
    takeLogs();  // a resize line or none; a refusal shows as a missing callback
    expectCallbacks(step, callsBefore + 1);
    boolean quarter = rotation == 90 || rotation == 270;
    int ow = quarter ? h : w;
    int oh = quarter ? w : h;
    int[] cb = callbacks();
    check(cb[2] == ow && cb[3] == oh, step + ": callback size " + cb[2] + "x" + cb[3]);
    byte[] want = new byte[w * h * 4];
    for (int r = 0; r < oh; ++r) {
      for (int c = 0; c < ow; ++c) {
        int[] ij = sourceOf(w, h, rotation, 0, r, c);
        int ci = (ij[0] / 2) * cw + ij[1] / 2;
        yuvPixel(colorSpace, py[ij[0] * w + ij[1]] & 0xFF, pu[ci] & 0xFF, pv[ci] & 0xFF, want,
            (r * ow + c) * 4);
      }
    }
    expectTextureOf(step, want, ow);
  }

  private static void decoderAndScreenFrames() {
    colorSpaceFromTheFormat();
    codecBuffer("MediaCodec NV12 1080p, slice height 1088", false, 1920, 1088, 0, 0, 1920,
        1080, 0, 0, KavimManager.colorSpaceOf(1, 2), 20);
    codecBuffer("MediaCodec I420 crop at (16, 8), turned 90", true, 1344, 736, 16, 8, 1280,
        720, 64, 90, KavimManager.colorSpaceOf(1, 1), 30);
    codecBuffer("MediaCodec NV12 crop at (6, 2), odd size, turned 270", false, 96, 52, 6, 2,
        81, 47, 16, 270, KavimManager.colorSpaceOf(4, 1), 40);

    // A screen frame: rows padded to 64 bytes past 4 * width, the last row not.
    final int sw = 720;
    final int sh = 1600;
    final int sStride = 4 * sw + 64;
    byte[] screen = bytes((sh - 1) * sStride + 4 * sw, 50);
    sendScreenPlane(direct(screen, screen.length), sStride, sw, sh);
    takeLogs();
    int[] cb = callbacks();
    check(cb[2] == sw && cb[3] == sh, "screen frame: callback size " + cb[2] + "x" + cb[3]);
    byte[] want = new byte[sw * sh * 4];
    for (int i = 0; i < sh; ++i) System.arraycopy(screen, i * sStride, want, i * sw * 4, sw * 4);
    expectTextureOf("screen frame", want, sw);
  }

  /**
   * A padded packed 4:2:2 frame in `layout`, turned and flipped, checked
   * against the pixel definition: pixel (i, j) from the four bytes at
   * i * rowStride + 4 * (j / 2).
   */
  private static byte[] packed422(String step, int layout, int w, int h, int rowStride,
      int rotation, int flags, int colorSpace, long seed) {
    byte[] data = bytes((h - 1) * rowStride + 2 * w, seed);
    int callsBefore = callbacks()[0];
    KavimManager.ProcessPackedYUV422(direct(data, data.length), rowStride, w, h, layout,
        rotation, flags, colorSpace);
    takeLogs();  // a resize line or none; a refusal shows as a missing callback
    expectCallbacks(step, callsBefore + 1);
    boolean quarter = rotation == 90 || rotation == 270;
    int ow = quarter ? h : w;
    int oh = quarter ? w : h;
    int[] cb = callbacks();
    check(cb[2] == ow && cb[3] == oh, step + ": callback size " + cb[2] + "x" + cb[3]);
    byte[] want = new byte[w * h * 4];
    boolean yuyv = layout == KavimManager.LAYOUT_YUYV;
    for (int r = 0; r < oh; ++r) {
      for (int c = 0; c < ow; ++c) {
        int[] ij = sourceOf(w, h, rotation, flags, r, c);
        int p = ij[0] * rowStride + 4 * (ij[1] / 2);
        int odd = ij[1] % 2;
        int y = data[p + (yuyv ? 2 * odd : 1 + 2 * odd)] & 0xFF;
        int u = data[p + (yuyv ? 1 : 0)] & 0xFF;
        int v = data[p + (yuyv ? 3 : 2)] & 0xFF;
        yuvPixel(colorSpace, y, u, v, want, (r * ow + c) * 4);
      }
    }
    expectTextureOf(step, want, ow);
    return want;
  }

  private static void packedFrames() {
    packed422("YUYV 640x480, rows padded by 64", KavimManager.LAYOUT_YUYV, 640, 480, 1344,
        KavimManager.ROTATION_0, 0, KavimManager.COLOR_SPACE_BT601_LIMITED, 60);
    byte[] last = packed422("UYVY 320x240 turned 90, mirrored, BT.709 full",
        KavimManager.LAYOUT_UYVY, 320, 240, 704, KavimManager.ROTATION_90,
        KavimManager.FLIP_HORIZONTAL, KavimManager.COLOR_SPACE_BT709_FULL, 61);
    int[] before = callbacks();

    // Refused with one ERROR line each, nothing stored.
    byte[] small = bytes(4 * 16 * 2, 62);
    ByteBuffer[] refused = {null, ByteBuffer.wrap(small), ByteBuffer.allocate(small.length)};
    for (ByteBuffer b : refused) {
      KavimManager.ProcessPackedYUV422(b, 64, 16, 2, KavimManager.LAYOUT_YUYV, 0, 0, 0);
      expectLogs("packed 4:2:2, " + (b == null ? "null" : "array-backed") + " buffer",
          "E/NativeCode: Null plane passed as input: data=(nil)");
    }
    // The capacity counts, not the content: one byte short of the last row.
    KavimManager.ProcessPackedYUV422(direct(small, 64 + 2 * 16 - 1), 64, 16, 2,
        KavimManager.LAYOUT_YUYV, 0, 0, 0);
    expectLogs("packed 4:2:2, buffer one byte short",
        "E/NativeCode: Packed 4:2:2 plane too short for 16x2: 95 bytes given, 96 needed");
    expectCallbacks("refused packed frames", before[0]);
    expectTextureOf("refused packed frames, texture unchanged", last, 240);
  }

  // An RGBX frame whose every pixel names its stream and position.
  private static byte[] namedRgbx(int stream, int width, int height) {
    byte[] f = new byte[width * height * 4];
    for (int p = 0; p < width * height; ++p) {
      f[p * 4] = (byte) stream;
      f[p * 4 + 1] = (byte) p;
      f[p * 4 + 2] = (byte) (p >> 8);
      f[p * 4 + 3] = (byte) 0xff;
    }
    return f;
  }

  private interface Call {
    void run();
  }

  private static void expectThrows(String step, Class<? extends RuntimeException> type, Call c) {
    try {
      c.run();
      check(false, step + ": no " + type.getSimpleName());
    } catch (RuntimeException e) {
      check(type.isInstance(e), step + ": threw " + e);
    }
  }

  // Two streams side by side: each keeps its own frames, info and texture.
  private static void twoStreams() {
    int[][] sizes = {{64, 48}, {30, 20}};
    KavimStream[] streams = {KavimStream.open(), KavimStream.open()};
    check(streams[0].id() >= 1 && streams[1].id() > 0 && streams[0].id() != streams[1].id(),
        "streams: ids " + streams[0].id() + ", " + streams[1].id());
    check(streams[0].newestFrameInfo() == null, "streams: no frame yet, no info");
    byte[][] frames = new byte[2][];
    for (int k = 0; k < 2; ++k) {
      int w = sizes[k][0], h = sizes[k][1];
      frames[k] = namedRgbx(streams[k].id(), w, h);
      boolean stored = streams[k].processBuffer(direct(frames[k], frames[k].length), w, h,
          frames[k].length, KavimManager.FORMAT_RGBX, 0, 1000L * (k + 1));
      check(stored, "stream " + k + ": frame stored");
    }
    takeLogs();  // the resizes' debug lines
    for (int k = 0; k < 2; ++k) {
      int w = sizes[k][0], h = sizes[k][1];
      String step = "stream " + k;
      KavimStream.FrameInfo info = streams[k].newestFrameInfo();
      check(info != null && info.sequence == 1 && info.timestampNs == 1000L * (k + 1)
          && info.width == w && info.height == h, step + ": newest frame info");
      ByteBuffer copy = ByteBuffer.allocateDirect(w * h * 4 + 8);
      KavimStream.FrameInfo copied = streams[k].copyNewestFrame(copy);
      byte[] got = new byte[w * h * 4];
      copy.get(got);
      check(copied != null && copied.sequence == 1 && Arrays.equals(got, frames[k]),
          step + ": copyNewestFrame");
      byte[] tex = streamRenderAndRead(streams[k].id(), w, h);
      check(tex != null && Arrays.equals(tex, frames[k]),
          step + ": its texture" + (tex == null ? " (" + lastError() + ")" : ""));
    }
    expectLogs("streams: frames, copies, events");
    // A refused frame is false and one error line; the stream keeps its frame.
    check(!streams[1].processBuffer(ByteBuffer.allocateDirect(4), 30, 20, 4,
        KavimManager.FORMAT_RGBX, 0, 5), "stream 1: short frame refused");
    expectLogs("stream 1: short frame",
        "E/NativeCode: Input too short for PIXEL_FORMAT_RGBX 30x20: 4 bytes given, 2400 needed");
    check(streams[1].newestFrameInfo().timestampNs == 2000, "stream 1: frame kept");
    expectThrows("copy into a heap buffer", IllegalArgumentException.class,
        () -> streams[0].copyNewestFrame(ByteBuffer.allocate(64 * 48 * 4)));
    expectThrows("copy into a small buffer", IllegalArgumentException.class,
        () -> streams[0].copyNewestFrame(ByteBuffer.allocateDirect(100)));
    for (KavimStream s : streams) {
      s.close();
      s.close();
    }
    expectLogs("streams closed");
    expectThrows("id after close", IllegalStateException.class, () -> streams[0].id());
    expectThrows("frame after close", IllegalStateException.class,
        () -> streams[1].processBuffer(direct(frames[1], frames[1].length), 30, 20,
            frames[1].length, KavimManager.FORMAT_RGBX, 0, 0));
    expectThrows("info after close", IllegalStateException.class,
        () -> streams[1].newestFrameInfo());
  }

  public static void main(String[] args) throws Exception {
    String capture = captureStatus();
    if (capture != null) {
      System.out.println("FAIL: " + capture);
      System.exit(1);
    }
    String gl = glStart();
    if (gl != null) {
      System.out.println("SKIP: no surfaceless EGL/GLES2 context: " + gl);
      System.exit(77);
    }
    // Loading the library and registering log nothing.
    Class.forName("com.vorlek.kavim.KavimManager");
    registerCallback(CALLBACK_ID);
    expectLogs("library load");

    KavimManager.ProcessBuffer(null, W, H, NV21_BYTES, KavimManager.FORMAT_NV21, 0);
    expectLogs("null buffer");
    expectCallbacks("null buffer", 0);

    ByteBuffer[] arrayBacked = {ByteBuffer.allocate(NV21_BYTES), ByteBuffer.wrap(frame(1))};
    for (ByteBuffer b : arrayBacked) {
      KavimManager.ProcessBuffer(b, W, H, NV21_BYTES, KavimManager.FORMAT_NV21, 0);
      expectLogs("array-backed buffer", "E/NativeCode: Null pointer passed as input");
      expectCallbacks("array-backed buffer", 0);
    }

    // A good frame: one callback reporting the new size, then the texture.
    byte[] first = frame(2);
    KavimManager.ProcessBuffer(direct(first, NV21_BYTES), W, H, NV21_BYTES,
        KavimManager.FORMAT_NV21, 0);
    expectLogs("first NV21 frame", "D/NativeCode: Resized buffers to new size: 1228800");
    expectCallbacks("first NV21 frame", 1);
    int[] cb = callbacks();
    check(cb[1] == CALLBACK_ID && cb[2] == W && cb[3] == H && cb[4] == 1,
        "first NV21 frame: callback (id, w, h, sizeChanged) = " + Arrays.toString(cb));
    expectTexture("first NV21 frame", expectedNv21(first, 0));

    // Mirrored both ways; an overstated length is cut to the capacity.
    byte[] second = frame(3);
    int both = KavimManager.FLIP_HORIZONTAL | KavimManager.FLIP_VERTICAL;
    KavimManager.ProcessBuffer(direct(second, NV21_BYTES), W, H, Integer.MAX_VALUE,
        KavimManager.FORMAT_NV21, both);
    expectLogs("mirrored NV21 frame");
    expectCallbacks("mirrored NV21 frame", 2);
    cb = callbacks();
    check(cb[2] == W && cb[3] == H && cb[4] == 0,
        "mirrored NV21 frame: callback (id, w, h, sizeChanged) = " + Arrays.toString(cb));
    byte[] secondExpected = expectedNv21(second, both);
    expectTexture("mirrored NV21 frame", secondExpected);

    // Too little data, whichever way: refused, nothing changes.
    Object[][] tooShort = {
      {"buffer one byte short", direct(frame(4), NV21_BYTES - 1), NV21_BYTES, NV21_BYTES - 1},
      {"length below the frame", direct(frame(5), NV21_BYTES), 1000, 1000},
      {"negative length", direct(frame(6), NV21_BYTES), -5, 0},
      {"empty direct buffer", ByteBuffer.allocateDirect(0), NV21_BYTES, 0},
    };
    for (Object[] t : tooShort) {
      String step = (String) t[0];
      KavimManager.ProcessBuffer((ByteBuffer) t[1], W, H, (Integer) t[2],
          KavimManager.FORMAT_NV21, 0);
      expectLogs(step, "E/NativeCode: Input too short for PIXEL_FORMAT_NV21 640x480: " + t[3]
          + " bytes given, " + NV21_BYTES + " needed");
      expectCallbacks(step, 2);
      expectTexture(step + ", texture unchanged", secondExpected);
    }

    cameraPlanes();
    decoderAndScreenFrames();
    packedFrames();
    twoStreams();

    unregisterCallback(CALLBACK_ID);
    glStop();
    System.out.println("JVM client test: " + (checks - failures.size()) + " of " + checks
        + " checks passed" + (failures.isEmpty() ? "" : ", " + failures.size() + " FAILED"));
    System.exit(failures.isEmpty() ? 0 : 1);
  }
}
