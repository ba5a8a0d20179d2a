import com.vorlek.kavim.KavimManager;
import com.vorlek.kavim.KavimStream;

import java.nio.ByteBuffer;

/**
 * A minimal app: one frame through each native entry of KavimManager, each
 * checked to arrive, and one through a KavimStream. Run after ProGuard has
 * renamed what its rules allow; exits 0 when all four frames arrived, 1
 * otherwise (an
 * UnsatisfiedLinkError, when a native was renamed, ends it with the JVM's
 * status 1 as well).
 */
public final class ConsumerApp {
  private static int failures;

  // Obfuscated in every run: the proof that ProGuard renamed what it could.
  private static ByteBuffer filledBuffer(int bytes, int seed) {
    ByteBuffer b = ByteBuffer.allocateDirect(bytes);
    for (int k = 0; k < bytes; ++k) b.put(k, (byte) (k * 7 + seed));
    return b;
  }

  private static void expect(String step, String want) {
    String got = FrameProbe.newestFrame();
    boolean ok = got != null && got.startsWith(want);
    System.out.println((ok ? "ok   " : "FAIL ") + step + ": " + got + (ok ? "" : ", want " + want));
    if (!ok) ++failures;
  }

  public static void main(String[] args) {
    final int w = 64;
    final int h = 48;
    ByteBuffer nv21 = filledBuffer(w * h * 3 / 2, 1);
    KavimManager.ProcessBuffer(nv21, w, h, nv21.capacity(), KavimManager.FORMAT_NV21,
        KavimManager.FLIP_HORIZONTAL);
    expect("ProcessBuffer", w + "x" + h + " #1");

    ByteBuffer y = filledBuffer(w * h, 2);
    ByteBuffer u = filledBuffer(w * h / 4, 3);
    ByteBuffer v = filledBuffer(w * h / 4, 4);
    KavimManager.ProcessImagePlanes(y, u, v, w, w / 2, 1, w, h, KavimManager.ROTATION_90, 0,
        KavimManager.COLOR_SPACE_BT601_FULL);
    expect("ProcessImagePlanes", h + "x" + w + " #2");

    // Bytes k*7+5 from k = 0: the first pixel is copied as it is.
    ByteBuffer rgba = filledBuffer(32 * 16 * 4, 5);
    KavimManager.ProcessRGBAPlane(rgba, 32 * 4, 32, 16, KavimManager.ROTATION_0, 0);
    expect("ProcessRGBAPlane", "32x16 #3 first=050c131a");

    try (KavimStream stream = KavimStream.open()) {
      ByteBuffer rgbx = filledBuffer(8 * 4 * 4, 6);
      boolean stored = stream.processBuffer(rgbx, 8, 4, rgbx.capacity(), KavimManager.FORMAT_RGBX,
          0, 99L);
      KavimStream.FrameInfo info = stream.newestFrameInfo();
      boolean ok = stored && info != null && info.sequence == 1 && info.timestampNs == 99L
          && info.width == 8 && info.height == 4;
      System.out.println((ok ? "ok   " : "FAIL ") + "KavimStream " + stream.id() + ": stored "
          + stored);
      if (!ok) ++failures;
    }

    System.exit(failures == 0 ? 0 : 1);
  }
}
