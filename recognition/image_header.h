// Checks on an image file's bytes made before any decoder sees them, for
// formats whose decoder allocates before it can be asked for the size.
#ifndef BRINDLOW_RECOGNITION_IMAGE_HEADER_H_
#define BRINDLOW_RECOGNITION_IMAGE_HEADER_H_

#include <cstddef>
#include <cstdint>

// False when `data` is a GIF whose frames together hold more than
// `maxPixels` pixels, or one of whose frames or logical screen is wider or
// taller than `maxSide`. The GIF decoder unpacks every frame in full before
// the first can be looked at, so a few kilobytes of GIF can otherwise
// declare gigabytes. True for anything that is not a GIF, and for a GIF that
// ends early (the decoder refuses it then).
bool gifWithinLimits(const uint8_t* data, size_t size, long long maxPixels, int maxSide);

#endif  // BRINDLOW_RECOGNITION_IMAGE_HEADER_H_
