/*
 * Sets up a GLES context that needs no window, and creates, reads back and deletes RGBA textures
 * in it. CreateEglHost prepares the environment, opens the display, then picks a config and a
 * context, and fills EglHost only once that context is current. The make-current, release and
 * destroy functions work from those two handles. The texture functions take no host, so a context
 * must already be current when they are called.
 */
#include "hostkit/egl_host.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostkit {
namespace {

// Matches whole space-separated names, not substrings. Looking for "EGL_foo" in "EGL_foo2 EGL_foo"
// first hits the longer name, sees '2' after it and moves on to the second. A null list, which
// eglQueryString gives on failure, counts as empty.
bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[n] == '\0' || p[n] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

// eglGetError also resets the thread's error code, so this has to run before any clean-up call to
// EGL.
std::string EglError(const char* what) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what,
                static_cast<unsigned>(eglGetError()));
  return buf;
}

// One glGetError call clears one recorded error, so draining takes a loop. The limit of 16 ends it
// even if errors keep coming.
void DrainGlErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

bool CreateEglHost(EglHost* host, std::string* error, int glesVersion) {
  *host = EglHost{};
  // Without a GPU Mesa picks llvmpipe anyway; asking for it keeps results the
  // same on machines that have one.
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // Mesa reads this once, when the process opens its first display.
  if (glesVersion == 2) setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);

  // Client extensions are asked for without a display, since they decide whether the surfaceless
  // one can be opened at all.
  const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(clientExts, "EGL_EXT_platform_base") ||
      !HasExtension(clientExts, "EGL_MESA_platform_surfaceless")) {
    *error = "no surfaceless EGL platform (EGL_MESA_platform_surfaceless missing; client "
             "extensions: " + std::string(clientExts ? clientExts : "none") + ")";
    return false;
  }
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    *error = "eglGetPlatformDisplayEXT not available";
    return false;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                          nullptr);
  if (display == EGL_NO_DISPLAY) {
    *error = EglError("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    *error = EglError("eglInitialize on the surfaceless display");
    return false;
  }
  // The display is initialised from here on, so each later failure goes through this to terminate
  // it. The reason is built before the call, so eglTerminate cannot change the error code it
  // reports.
  auto fail = [&](std::string why) {
    eglTerminate(display);
    *error = std::move(why);
    return false;
  };
  if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
    return fail("display lacks EGL_KHR_surfaceless_context");
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(EglError("eglBindAPI(EGL_OPENGL_ES_API)"));

  // No surface will ever exist: EGL_SURFACE_TYPE 0 matches every config
  // (the default, EGL_WINDOW_BIT, matches none on this platform).
  const EGLint renderable = glesVersion >= 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, renderable,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                  EGL_ALPHA_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  // eglChooseConfig also succeeds when nothing matches, so the count is checked as well.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &configCount) || configCount < 1) {
    return fail(EglError(glesVersion >= 3 ? "eglChooseConfig (GLES3, RGBA8)"
                                          : "eglChooseConfig (GLES2, RGBA8)"));
  }
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, glesVersion >= 3 ? 3 : 2,
                                   EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    return fail(EglError(glesVersion >= 3 ? "eglCreateContext (GLES3)"
                                          : "eglCreateContext (GLES2)"));
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    // Taken before eglDestroyContext, which would overwrite the error code.
    std::string why = EglError("eglMakeCurrent without a surface");
    eglDestroyContext(display, context);
    return fail(why);
  }
  host->display = display;
  host->context = context;
  return true;
}

void DestroyEglHost(EglHost* host) {
  if (host->display == nullptr) return;
  // A context destroyed while current lives on until it is released, so it is unbound first.
  if (eglGetCurrentContext() == static_cast<EGLContext>(host->context)) {
    eglMakeCurrent(host->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (host->context != nullptr) eglDestroyContext(host->display, host->context);
  eglTerminate(host->display);
  eglReleaseThread();
  *host = EglHost{};
}

bool MakeEglHostCurrent(const EglHost& host) {
  return eglMakeCurrent(host.display, EGL_NO_SURFACE, EGL_NO_SURFACE, host.context) == EGL_TRUE;
}

void ReleaseEglHostCurrent(const EglHost& host) {
  eglMakeCurrent(host.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Leaves texture binding 0 on the active unit, whatever was bound before.
unsigned CreateRgbaTexture(int width, int height) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter needs mipmaps; with level 0 alone the texture would be incomplete
  // and could not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return 0;
  }
  return texture;
}

void DeleteTexture(unsigned texture) {
  const GLuint name = texture;
  if (name != 0) glDeleteTextures(1, &name);
}

bool ReadRgbaTexture(unsigned texture, int width, int height, std::vector<uint8_t>* pixels,
                     std::string* error) {
  // Sized and zeroed up front, so an incomplete framebuffer leaves zeros in *pixels.
  pixels->assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  // An error left by earlier calls would otherwise be blamed on glReadPixels.
  DrainGlErrors();
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  bool ok = status == GL_FRAMEBUFFER_COMPLETE;
  if (!ok) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "framebuffer incomplete (0x%04x)", static_cast<unsigned>(status));
    *error = buf;
  } else {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    const GLenum e = glGetError();
    if (e != GL_NO_ERROR) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "glReadPixels failed (GL error 0x%04x)", e);
      *error = buf;
      ok = false;
    }
  }
  // Reached on success and failure alike, so the temporary framebuffer is not leaked. The binding
  // ends at 0, not at the caller's earlier framebuffer.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return ok;
}

}  // namespace hostkit
