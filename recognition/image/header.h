// Checks on an image file's bytes made before any decoder sees them, for
// files whose decoder would spend memory or time out of all proportion to
// their size before it can be stopped.
#ifndef BRINDLOW_RECOGNITION_IMAGE_HEADER_H_
#define BRINDLOW_RECOGNITION_IMAGE_HEADER_H_

#include <cstddef>
#include <cstdint>

namespace brindlow {

// False when `data` is a GIF whose frames together hold more than
// `maxPixels` pixels, or one of whose frames or logical screen is wider or
// taller than `maxSide`. The GIF decoder unpacks every frame in full before
// the first can be looked at, so a few kilobytes of GIF can otherwise
// declare gigabytes. True for anything that is not a GIF, and for a GIF that
// ends early (the decoder refuses it then).
bool gifWithinLimits(const uint8_t* data, size_t size, long long maxPixels, int maxSide);

// False when `data` is a JPEG with more than `maxScans` scans (start-of-scan
// segments before the end of the image, found by walking the marker
// segments, so bytes inside other segments are not counted). True for
// anything that is not a JPEG, and for one that ends early or is malformed
// (the decoder refuses it then).
bool jpegWithinScanLimit(const uint8_t* data, size_t size, int maxScans);

// jpegWithinScanLimit over the file open at `fd`, read with pread through a
// small window (the file offset is left alone). False also when a read fails.
// `progressive`, when given, is set when a frame header seen on the way is
// progressive (its decoder then holds every coefficient of the image).
bool jpegFileWithinScanLimit(int fd, int maxScans, bool* progressive = nullptr);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_IMAGE_HEADER_H_
