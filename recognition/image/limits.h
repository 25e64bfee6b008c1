// Every size limit on the way from a file to the engine: what a file may
// declare, what the decoder is allowed to unpack, and what the recogniser
// may be handed whatever is done to an image on its way there (scaling
// included).
#ifndef BRINDLOW_RECOGNITION_IMAGE_LIMITS_H_
#define BRINDLOW_RECOGNITION_IMAGE_LIMITS_H_

#include <sys/types.h>

namespace brindlow {

// The pixel budget: 64 megapixels (67,108,864 pixels), so a 48-megapixel
// phone photo is still read. Checked from the header before decoding.
constexpr long long kPixelBudget = 64LL * 1024 * 1024;
// The engine's largest width or height: its boxes hold 16-bit coordinates,
// and it aborts the whole process past them.
constexpr int kEngineMaxSide = 32767;
// Bigger files are not read at all: no image within the pixel budget needs
// that many bytes.
constexpr off_t kMaxFileBytes = 512LL * 1024 * 1024;
// Most memory the decoder may hold for one image, as estimated from its
// header before any pixel is allocated (what the format's reader keeps of
// its own beside the image it makes, and that image): an RGBA PNG at the
// pixel budget (8192 x 8192, 8 bytes a pixel: its rows and the image) just
// fits, as does any baseline JPEG within the budget; a progressive colour
// JPEG (its reader holds every coefficient) is read up to about 53
// megapixels.
constexpr long long kMaxDecodeBytes = 512LL * 1024 * 1024;
// Most scans a JPEG may have. Each scan of a progressive JPEG is one more
// pass over the whole image, so a few megabytes of repeated scans cost
// minutes. Real files have up to a few dozen; 500 is the limit libjpeg-turbo
// suggests.
constexpr int kMaxJpegScans = 500;

// True when a `width` x `height` image is at least 1 x 1 and within both
// kEngineMaxSide and kPixelBudget.
bool withinEngineLimits(long long width, long long height);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_IMAGE_LIMITS_H_
