package com.vorlek.kavim;

import java.nio.ByteBuffer;

/**
 * Java side of libVantrel: hands camera frames to the native library, which
 * converts them to RGBA, mirrors them on request and keeps the newest one
 * for the host's render thread to upload into its texture.
 *
 * <p>The native entry points are bound by their JNI names
 * ({@code Java_com_vorlek_kavim_KavimManager_ProcessBuffer} and the like), so
 * package, class and method names must stay as they are: the AAR's consumer
 * ProGuard rules ({@code java/proguard.txt}) keep them under R8; an app that
 * copies this class instead of using the AAR copies those rules too.
 *
 * <h2>Use</h2>
 * <pre>{@code
 * ByteBuffer frame = ByteBuffer.allocateDirect(width * height * 3 / 2);  // NV21
 * // for each camera frame: fill `frame` from its first byte, then
 * KavimManager.ProcessBuffer(frame, width, height, frame.capacity(),
 *     KavimManager.FORMAT_NV21, KavimManager.FLIP_HORIZONTAL);
 * }</pre>
 * The frame must start at the buffer's first byte (the position is not
 * looked at). {@code length} is the number of valid bytes; it is never
 * trusted beyond the buffer's capacity, and a negative value counts as 0.
 * Array-backed buffers ({@link ByteBuffer#allocate}, {@link ByteBuffer#wrap})
 * have no native address and are refused with an error in the log; copy
 * {@code byte[]} frames into a direct buffer that you reuse.
 *
 * <p>Camera images go in as they come, without repacking:
 * {@link #ProcessImagePlanes} takes a {@code YUV_420_888} image's three
 * plane buffers and strides, {@link #ProcessRGBAPlane} an {@code RGBA_8888}
 * image's plane; both turn the image by the sensor rotation while converting.
 * {@link #ProcessPackedYUV422} takes a USB (UVC) camera's YUYV or UYVY frame.
 * Decoder output ({@code MediaCodec}) and screen capture
 * ({@code MediaProjection}) go through the same two plane entries; the
 * "Decoder and screen frames" of docs/recipes.md shows how, and
 * {@link #colorSpaceOf} picks the colour space from the output format.
 *
 * <h2>Threads</h2>
 * {@link #ProcessBuffer}, {@link #ProcessImagePlanes},
 * {@link #ProcessRGBAPlane} and {@link #ProcessPackedYUV422} may be called
 * from any thread (a camera callback thread is typical); calls are
 * serialised inside the library. Each returns
 * once the frame is converted and stored, so the buffer (or the camera
 * {@code Image}) may be released right away. The host's texture-update
 * callback runs on the calling thread before the call returns; a frame sent
 * from inside it, on that thread, is refused with one log line (SetTexture
 * and the render event work there).
 * Problems are reported in the Android log under the tag "NativeCode";
 * nothing is thrown.
 */
public final class KavimManager {
  /** 8-bit grey, width*height bytes. */
  public static final int FORMAT_RAW = 0;
  /** Planar Y, U, V 4:2:0 (I420). */
  public static final int FORMAT_YUV = 1;
  /** Y plane, then interleaved U,V 4:2:0. */
  public static final int FORMAT_NV12 = 2;
  /** Y plane, then interleaved V,U 4:2:0: the Android camera preview default. */
  public static final int FORMAT_NV21 = 3;
  /** R,G,B bytes. */
  public static final int FORMAT_RGB = 4;
  /** Little-endian 16-bit words, red in bits 15-11. */
  public static final int FORMAT_RGB565 = 5;
  /** Four bytes per pixel, copied as they are. */
  public static final int FORMAT_RGBX = 6;

  /** Mirror left-right. Combine with {@link #FLIP_VERTICAL} by OR-ing. */
  public static final int FLIP_HORIZONTAL = 8;
  /** Mirror top-bottom. */
  public static final int FLIP_VERTICAL = 16;

  /** Rotations for {@link #ProcessImagePlanes} and {@link #ProcessRGBAPlane}, clockwise. */
  public static final int ROTATION_0 = 0;
  public static final int ROTATION_90 = 90;
  public static final int ROTATION_180 = 180;
  public static final int ROTATION_270 = 270;

  /** BT.601 limited range: the packed YUV formats' formula. */
  public static final int COLOR_SPACE_BT601_LIMITED = 0;
  /** BT.601 full range (JFIF): what camera {@code YUV_420_888} images usually are. */
  public static final int COLOR_SPACE_BT601_FULL = 1;
  /** BT.709 limited range: what HD video decoders usually deliver. */
  public static final int COLOR_SPACE_BT709_LIMITED = 2;
  /** BT.709 full range. */
  public static final int COLOR_SPACE_BT709_FULL = 3;

  /** Byte order Y0 U Y1 V of packed 4:2:2 for {@link #ProcessPackedYUV422}. */
  public static final int LAYOUT_YUYV = 0;
  /** Byte order U Y0 V Y1 of packed 4:2:2 for {@link #ProcessPackedYUV422}. */
  public static final int LAYOUT_UYVY = 1;

  // android.media.MediaFormat's values of KEY_COLOR_STANDARD and
  // KEY_COLOR_RANGE, repeated so this class needs no Android classes.
  private static final int MEDIA_COLOR_STANDARD_BT709 = 1;
  private static final int MEDIA_COLOR_RANGE_FULL = 1;

  /**
   * System property naming the library by absolute path, for test runs and
   * desktop hosts where the library is not on {@code java.library.path}.
   * Apps leave it unset: the library is then found as "Vantrel"
   * (libVantrel.so in the APK's native library directory).
   */
  public static final String LIBRARY_PATH_PROPERTY = "vantrel.library.path";

  static {
    String path = System.getProperty(LIBRARY_PATH_PROPERTY);
    if (path != null && !path.isEmpty()) {
      System.load(path);
    } else {
      System.loadLibrary("Vantrel");
    }
  }

  private KavimManager() {}

  // Runs the static initializer above, for the other classes of this
  // package.
  static void load() {}

  /**
   * Converts one frame and makes it the newest frame for the next render
   * event.
   *
   * <p>Static because the library keeps one process-wide frame store and
   * never looks at the receiver: there is no per-object state to tie a frame
   * to, and callers need no instance on their camera thread. (The native
   * side receives the class reference where an instance method would pass
   * {@code this}; it ignores either.)
   *
   * @param buffer direct buffer holding the frame from its first byte; null
   *     is ignored
   * @param width frame width in pixels
   * @param height frame height in pixels
   * @param length valid bytes in {@code buffer}
   * @param format one of the {@code FORMAT_} constants
   * @param transformation 0, or {@link #FLIP_HORIZONTAL} and/or
   *     {@link #FLIP_VERTICAL}
   */
  public static native void ProcessBuffer(
      ByteBuffer buffer, int width, int height, int length, int format, int transformation);

  /**
   * Converts one {@code YUV_420_888} camera image, planes as the camera hands
   * them over ({@code image.getPlanes()[k].getBuffer()} and its strides),
   * turns it clockwise by {@code rotation}, then mirrors it by {@code flags},
   * and makes it the newest frame. With 90 or 270 the stored frame (and the
   * callback's size) is {@code height} wide and {@code width} tall.
   *
   * <p>Each plane is read from its buffer's address up to its capacity; the
   * position is not looked at. A null or array-backed buffer, a stride or
   * capacity too small for the image, an unknown rotation or colour space is
   * refused with one error line in the log and changes nothing.
   *
   * @param y luma plane (pixel stride 1)
   * @param u Cb plane
   * @param v Cr plane; one byte after {@code u} (or before it) in the same
   *     block when the chroma is interleaved
   * @param yRowStride bytes between luma rows
   * @param uvRowStride bytes between chroma rows (both chroma planes)
   * @param uvPixelStride bytes between chroma samples of a row: 1 planar, 2
   *     interleaved
   * @param width image width in pixels
   * @param height image height in pixels
   * @param rotation one of the {@code ROTATION_} constants
   * @param flags 0, or {@link #FLIP_HORIZONTAL} and/or {@link #FLIP_VERTICAL},
   *     applied after the rotation
   * @param colorSpace one of the {@code COLOR_SPACE_} constants
   */
  public static native void ProcessImagePlanes(ByteBuffer y, ByteBuffer u, ByteBuffer v,
      int yRowStride, int uvRowStride, int uvPixelStride, int width, int height, int rotation,
      int flags, int colorSpace);

  /**
   * Copies one {@code RGBA_8888} image (rows {@code rowStride} bytes apart,
   * four bytes per pixel copied as they are), turned and mirrored as in
   * {@link #ProcessImagePlanes}, and makes it the newest frame.
   *
   * @param rgba the image's only plane, read up to its capacity
   * @param rowStride bytes between rows, at least {@code 4 * width}
   * @param width image width in pixels
   * @param height image height in pixels
   * @param rotation one of the {@code ROTATION_} constants
   * @param flags 0, or {@link #FLIP_HORIZONTAL} and/or {@link #FLIP_VERTICAL}
   */
  public static native void ProcessRGBAPlane(
      ByteBuffer rgba, int rowStride, int width, int height, int rotation, int flags);

  /**
   * Converts one packed 4:2:2 frame (a USB camera's YUYV or UYVY), turned
   * and mirrored as in {@link #ProcessImagePlanes}, and makes it the newest
   * frame. Pixel (i, j) takes its luma and the chroma of its pixel pair from
   * the four bytes at {@code i * rowStride + 4 * (j / 2)}.
   *
   * <p>The buffer is read from its address up to its capacity; the last row
   * needs only {@code 2 * width} bytes. A null or array-backed buffer, an odd
   * width, a stride below {@code 2 * width}, a capacity too small, an unknown
   * layout, rotation or colour space is refused with one error line in the
   * log and changes nothing.
   *
   * @param data direct buffer holding the frame from its address
   * @param rowStride bytes between rows, at least {@code 2 * width}
   * @param width image width in pixels, even
   * @param height image height in pixels
   * @param layout {@link #LAYOUT_YUYV} or {@link #LAYOUT_UYVY}
   * @param rotation one of the {@code ROTATION_} constants
   * @param flags 0, or {@link #FLIP_HORIZONTAL} and/or {@link #FLIP_VERTICAL},
   *     applied after the rotation
   * @param colorSpace one of the {@code COLOR_SPACE_} constants
   */
  public static native void ProcessPackedYUV422(ByteBuffer data, int rowStride, int width,
      int height, int layout, int rotation, int flags, int colorSpace);

  /**
   * The colour space of a decoder's output from its {@code MediaFormat}:
   * {@code colorSpaceOf(format.getInteger(MediaFormat.KEY_COLOR_STANDARD, 0),
   * format.getInteger(MediaFormat.KEY_COLOR_RANGE, 0))}.
   *
   * <p>{@code COLOR_STANDARD_BT709} gives BT.709; every other standard, and
   * none (0), gives BT.601, the library's only other matrix (so BT.2020
   * colours come out somewhat off). {@code COLOR_RANGE_FULL} gives full range;
   * limited and none (0) give limited range, the video default.
   *
   * @param colorStandard the value of {@code KEY_COLOR_STANDARD}, or 0
   * @param colorRange the value of {@code KEY_COLOR_RANGE}, or 0
   * @return one of the {@code COLOR_SPACE_} constants
   */
  public static int colorSpaceOf(int colorStandard, int colorRange) {
    boolean full = colorRange == MEDIA_COLOR_RANGE_FULL;
    if (colorStandard == MEDIA_COLOR_STANDARD_BT709) {
      return full ? COLOR_SPACE_BT709_FULL : COLOR_SPACE_BT709_LIMITED;
    }
    return full ? COLOR_SPACE_BT601_FULL : COLOR_SPACE_BT601_LIMITED;
  }
}
