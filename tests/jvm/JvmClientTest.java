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
            + (diff >= 0 ? " at byte " + diff + " (pixel " + (diff / 4 % W) + "," + (diff / 4 / W)
                    + "): got " + (got[diff] & 0xFF) + ", want " + (want[diff] & 0xFF)
                : ", " + got.length + " bytes vs " + want.length));
    expectLogs(step + ", render event");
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

    unregisterCallback(CALLBACK_ID);
    glStop();
    System.out.println("JVM client test: " + (checks - failures.size()) + " of " + checks
        + " checks passed" + (failures.isEmpty() ? "" : ", " + failures.size() + " FAILED"));
    System.exit(failures.isEmpty() ? 0 : 1);
  }
}
