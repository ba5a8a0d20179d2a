// The GL back-end: one pinned frame into the host's 2D texture, on the host's
// render thread with its context current (pipeline/upload.h).
#ifndef VANTREL_RENDER_GL_UPLOAD_H_
#define VANTREL_RENDER_GL_UPLOAD_H_

#include "pipeline/upload.h"

namespace vantrel {

// Sets the unpack state the upload needs and puts the host's back, binds
// the texture and restores the host's binding. False when nothing reached
// the texture: no current context, or a name that is not a 2D texture of it
// (one ERROR line).
bool UploadToTexture(const TextureUpload& upload);

}  // namespace vantrel

#endif  // VANTREL_RENDER_GL_UPLOAD_H_
