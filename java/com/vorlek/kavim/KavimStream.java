package com.vorlek.kavim;

import java.nio.ByteBuffer;

/**
 * One source of frames (a camera, a video, one eye of a headset) with its own
 * newest frame, callback, texture and loan in libVantrel, beside every other
 * stream. {@link KavimManager}'s entries feed stream 0; each stream opened
 * here has an id of 1 or more that is never given twice in a process, for the
 * native host's {@code VantrelStream*} calls.
 *
 * <p>The frame methods take the parameters of their {@code KavimManager}
 * counterparts plus the frame's capture time ({@code Image.getTimestamp()}
 * for a camera), which the native host reads back with the frame. They
 * return true when the frame was stored and false when it was refused (one
 * error line in the log names the reason); they throw nothing for a bad
 * frame. After {@link #close()} every method but {@code close} throws
 * {@link IllegalStateException}.
 *
 * <pre>{@code
 * try (KavimStream front = KavimStream.open()) {
 *   host.attach(front.id());  // the native side's VantrelStreamSetTexture(front.id(), ...)
 *   front.processImagePlanes(y, u, v, yStride, uvStride, uvPixelStride, w, h,
 *       KavimManager.ROTATION_270, KavimManager.FLIP_HORIZONTAL,
 *       KavimManager.COLOR_SPACE_BT601_FULL, image.getTimestamp());
 * }
 * }</pre>
 */
public final class KavimStream implements AutoCloseable {
  /** What the library keeps with a stored frame. */
  public static final class FrameInfo {
    /** 1 for the stream's first stored frame, one more for each after it. */
    public final long sequence;
    /** As the producer passed it. */
    public final long timestampNs;
    /** The stored frame's width, after any quarter turn. */
    public final int width;
    /** The stored frame's height, after any quarter turn. */
    public final int height;

    FrameInfo(long sequence, long timestampNs, int width, int height) {
      this.sequence = sequence;
      this.timestampNs = timestampNs;
      this.width = width;
      this.height = height;
    }
  }

  static {
    KavimManager.load();
  }

  private final int id;
  private volatile boolean closed;

  private KavimStream(int id) {
    this.id = id;
  }

  /**
   * Opens a new stream.
   *
   * @throws IllegalStateException when no stream can be opened (the log says
   *     why: 64 open already, or no memory)
   */
  public static KavimStream open() {
    int id = nativeOpen();
    if (id < 1) {
      throw new IllegalStateException("no stream could be opened; the log says why");
    }
    return new KavimStream(id);
  }

  /** The stream's id, as the native host names it. */
  public int id() {
    checkOpen();
    return id;
  }

  /**
   * Waits for this stream's calls in progress, then frees everything the
   * library holds for it. Closing again does nothing.
   */
  @Override
  public synchronized void close() {
    if (closed) {
      return;
    }
    closed = true;
    nativeClose(id);
  }

  /** {@link KavimManager#ProcessBuffer}, into this stream. */
  public boolean processBuffer(ByteBuffer buffer, int width, int height, int length, int format,
      int transformation, long timestampNs) {
    checkOpen();
    return nativeProcessBuffer(id, buffer, width, height, length, format, transformation,
        timestampNs);
  }

  /** {@link KavimManager#ProcessImagePlanes}, into this stream. */
  public boolean processImagePlanes(ByteBuffer y, ByteBuffer u, ByteBuffer v, int yRowStride,
      int uvRowStride, int uvPixelStride, int width, int height, int rotation, int flags,
      int colorSpace, long timestampNs) {
    checkOpen();
    return nativeProcessImagePlanes(id, y, u, v, yRowStride, uvRowStride, uvPixelStride, width,
        height, rotation, flags, colorSpace, timestampNs);
  }

  /** {@link KavimManager#ProcessRGBAPlane}, into this stream. */
  public boolean processRGBAPlane(ByteBuffer rgba, int rowStride, int width, int height,
      int rotation, int flags, long timestampNs) {
    checkOpen();
    return nativeProcessRGBAPlane(id, rgba, rowStride, width, height, rotation, flags,
        timestampNs);
  }

  /** {@link KavimManager#ProcessPackedYUV422}, into this stream. */
  public boolean processPackedYUV422(ByteBuffer data, int rowStride, int width, int height,
      int layout, int rotation, int flags, int colorSpace, long timestampNs) {
    checkOpen();
    return nativeProcessPackedYUV422(id, data, rowStride, width, height, layout, rotation, flags,
        colorSpace, timestampNs);
  }

  /**
   * Copies the newest frame's RGBA ({@code width * height * 4} bytes, rows
   * packed) into {@code dst} from its position 0 and returns its info.
   *
   * @return the frame's info, or null when the stream has no frame yet
   * @throws IllegalArgumentException when {@code dst} is not direct or has
   *     less capacity than the frame
   */
  public FrameInfo copyNewestFrame(ByteBuffer dst) {
    checkOpen();
    if (dst == null || !dst.isDirect()) {
      throw new IllegalArgumentException("copyNewestFrame needs a direct buffer");
    }
    long[] info = new long[4];
    int result = nativeCopyNewestFrame(id, dst, info);
    if (result == TOO_SMALL) {
      throw new IllegalArgumentException("a buffer of " + dst.capacity() + " bytes, the frame has "
          + (info[2] * info[3] * 4));
    }
    return result == 1 ? new FrameInfo(info[0], info[1], (int) info[2], (int) info[3]) : null;
  }

  /** The newest frame's info, or null when the stream has no frame yet. */
  public FrameInfo newestFrameInfo() {
    checkOpen();
    long[] info = new long[4];
    return nativeNewestFrameInfo(id, info) == 1
        ? new FrameInfo(info[0], info[1], (int) info[2], (int) info[3])
        : null;
  }

  private void checkOpen() {
    if (closed) {
      throw new IllegalStateException("stream " + id + " is closed");
    }
  }

  // nativeCopyNewestFrame: the frame is larger than the buffer.
  private static final int TOO_SMALL = -2;

  private static native int nativeOpen();

  private static native void nativeClose(int stream);

  private static native boolean nativeProcessBuffer(int stream, ByteBuffer buffer, int width,
      int height, int length, int format, int transformation, long timestampNs);

  private static native boolean nativeProcessImagePlanes(int stream, ByteBuffer y, ByteBuffer u,
      ByteBuffer v, int yRowStride, int uvRowStride, int uvPixelStride, int width, int height,
      int rotation, int flags, int colorSpace, long timestampNs);

  private static native boolean nativeProcessRGBAPlane(int stream, ByteBuffer rgba,
      int rowStride, int width, int height, int rotation, int flags, long timestampNs);

  private static native boolean nativeProcessPackedYUV422(int stream, ByteBuffer data,
      int rowStride, int width, int height, int layout, int rotation, int flags, int colorSpace,
      long timestampNs);

  // info: {sequence, timestampNs, width, height}. 1, 0 (no frame), or
  // TOO_SMALL with the info filled.
  private static native int nativeCopyNewestFrame(int stream, ByteBuffer dst, long[] info);

  private static native int nativeNewestFrameInfo(int stream, long[] info);
}
