// A minimal real GL host for tests and tools: a surfaceless EGL display
// (Mesa's surfaceless platform, llvmpipe on machines without a GPU) with a
// GLES 2 or GLES 3 context and no surface at all, plus the texture helpers a host of the
// library needs. No gtest dependency, so tools and JNI helpers can use it.
//
// Typical use:
//   hostkit::EglHost host;
//   std::string why;
//   if (!hostkit::CreateEglHost(&host, &why)) GTEST_SKIP() << why;
//   unsigned tex = hostkit::CreateRgbaTexture(w, h);
//   ... SetTexture, render event ...
//   hostkit::ReadRgbaTexture(tex, w, h, &pixels, &why);
//   hostkit::DeleteTexture(tex);
//   hostkit::DestroyEglHost(&host);
//
// A context is current on at most one thread at a time. Creating it makes it
// current on the creating thread; to use it on another thread, release it
// there first (ReleaseEglHostCurrent) and call MakeEglHostCurrent on the new
// thread. All other functions act on the context current on the caller.
#ifndef VANTREL_HOSTKIT_EGL_HOST_H_
#define VANTREL_HOSTKIT_EGL_HOST_H_

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

struct EglHost {
  void* display = nullptr;  // EGLDisplay
  void* context = nullptr;  // EGLContext
};

// Opens the surfaceless display, creates a GLES context and makes it current
// on the calling thread. On failure returns false with a reason in *error
// (a machine without Mesa's surfaceless platform, e.g. under qemu-user) and
// leaves *host empty. Sets EGL_PLATFORM=surfaceless if unset, and asks for
// Mesa's software rasteriser unless LIBGL_ALWAYS_SOFTWARE is already set.
// glesVersion 0 asks for GLES 2 and takes what the driver gives (Mesa gives
// its newest compatible version, 3.2); 3 asks for GLES 3; 2 insists on a real
// GLES 2.0 context, which Mesa decides once per process: the first display
// opened in a process fixes the GLES version of every later context.
bool CreateEglHost(EglHost* host, std::string* error, int glesVersion = 0);

// Releases the context from the calling thread if current there, destroys it
// and terminates the display. Safe on an empty host.
void DestroyEglHost(EglHost* host);

bool MakeEglHostCurrent(const EglHost& host);
void ReleaseEglHostCurrent(const EglHost& host);

// A w x h GL_RGBA / GL_UNSIGNED_BYTE texture with undefined contents and
// nearest filtering; returns its name (0 on failure).
unsigned CreateRgbaTexture(int width, int height);
void DeleteTexture(unsigned texture);

// Reads the texture's level 0 back through a temporary framebuffer: w*h*4
// bytes, texture row 0 first. False with a reason on any GL error or an
// incomplete framebuffer.
bool ReadRgbaTexture(unsigned texture, int width, int height, std::vector<uint8_t>* pixels,
                     std::string* error);

}  // namespace hostkit

#endif  // VANTREL_HOSTKIT_EGL_HOST_H_
