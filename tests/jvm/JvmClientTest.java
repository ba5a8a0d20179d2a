import com.vorlek.kavim.KavimManager;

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

    unregisterCallback(CALLBACK_ID);
    glStop();
    System.out.println("JVM client test: " + (checks - failures.size()) + " of " + checks
        + " checks passed" + (failures.isEmpty() ? "" : ", " + failures.size() + " FAILED"));
    System.exit(failures.isEmpty() ? 0 : 1);
  }
}
