// Image decoding over Leptonica: the first image of a file, format taken from
// the content, no orientation applied.
#ifndef BRINDLOW_RECOGNITION_DECODE_H_
#define BRINDLOW_RECOGNITION_DECODE_H_

#include <memory>
#include <string>
#include <vector>

#include "recognition/layout/page.h"

struct Pix;

namespace brindlow {

struct PixDeleter {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Turns Leptonica's messages off; call once before the first decode.
void quietDecoder();

// Why decodeImage gave no image: one of the reasons of an image not read
// (none of the worker's: out of time, engine crash), and the system's words
// for it where there are some ("Input/output error"; a file's kind for one
// that is not a regular file), else "". outOfMemory: the image may be fine.
struct DecodeFailure {
  Unread why = Unread::none;
  std::string detail;
};

// The file name suffixes (lower case, without the dot) of the formats
// decodeImage reads, in the order a message lists them: PNG, JPEG, TIFF,
// BMP, GIF, WebP, PNM and JPEG 2000, each read from a real file by its test.
const std::vector<std::string>& decodableSuffixes();

// Decodes the first image of the regular file at `path`, relative to the
// folder open at `dirFd` (AT_FDCWD: the current folder; an absolute path
// ignores it), and flattens it for the recogniser: no colour map, 1, 8 or 32
// bits per pixel, no alpha (the backdrop is chosen so the opaque pixels stay
// visible). Null when the file is not a regular file once links are
// followed, cannot be read, is not an image Leptonica knows, or is over the
// limits of limits.h (read from the header before any pixel is allocated);
// `failure`, when given, then says why (and is emptied on success).
PixPtr decodeImage(int dirFd, const std::string& path, DecodeFailure* failure = nullptr);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_DECODE_H_
