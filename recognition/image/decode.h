// Image decoding over Leptonica: the first image of a file, format taken from
// the content, no orientation applied.
#ifndef BRINDLOW_RECOGNITION_DECODE_H_
#define BRINDLOW_RECOGNITION_DECODE_H_

#include <memory>
#include <string>

struct Pix;

namespace brindlow {

struct PixDeleter {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Turns Leptonica's messages off; call once before the first decode.
void quietDecoder();

// Decodes the first image of the regular file at `path` and flattens it for
// the recogniser: no colour map, 1, 8 or 32 bits per pixel, no alpha (the
// backdrop is chosen so the opaque pixels stay visible). Null when the file
// is not a regular file once links are followed, cannot be read, is not an
// image Leptonica knows, or is over the limits of limits.h (read from
// the header before any pixel is allocated).
PixPtr decodeImage(const std::string& path);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_DECODE_H_
