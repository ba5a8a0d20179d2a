/**
 * Reports the library's newest frame to the consumer app. It stands for a
 * library the app links but does not minify (it is given to ProGuard as a
 * library jar), so only the app and KavimManager are renamed.
 *
 * <p>Property vantrel.probe.library: the probe's native library.
 */
public final class FrameProbe {
  static {
    System.load(System.getProperty("vantrel.probe.library"));
  }

  private FrameProbe() {}

  /** "WxH #sequence first=RRGGBBAA" of the newest frame, or null for none. */
  public static native String newestFrame();
}
