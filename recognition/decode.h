// Image decoding over Leptonica: the first image of a file, format taken from
// the content, no orientation applied.
#ifndef BRINDLOW_RECOGNITION_DECODE_H_
#define BRINDLOW_RECOGNITION_DECODE_H_

#include <memory>
#include <string>

struct Pix;

struct PixDeleter {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Largest image decoded, in pixels (width x height): 64 megapixels, read from
// the header before any pixel is allocated. A 48-megapixel photo still fits.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;
// Largest width or height the recogniser takes.
constexpr int kMaxSide = 32767;

// Turns Leptonica's messages off; call once before the first decode.
void quietDecoder();

// Decodes the first image of the regular file at `path` and flattens it for
// the recogniser: no colour map, 1, 8 or 32 bits per pixel, no alpha (the
// backdrop is chosen so the opaque pixels stay visible). Null when the file
// is not a regular file once links are followed, cannot be read, is not an
// image Leptonica knows, or is over the size limits.
PixPtr decodeImage(const std::string& path);

#endif  // BRINDLOW_RECOGNITION_DECODE_H_
