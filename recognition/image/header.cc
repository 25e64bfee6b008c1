#include "recognition/image/header.h"

#include <cstring>

namespace brindlow {

namespace {

unsigned le16(const uint8_t* p) { return p[0] | unsigned(p[1]) << 8; }

// Size in bytes of the colour table announced by a GIF flags byte.
size_t colourTableSize(uint8_t flags) {
  return (flags & 0x80) ? 3u * (2u << (flags & 7)) : 0;
}

// Skips a run of data sub-blocks (each a length byte and that many bytes,
// ended by a zero length); false when the data ends first.
bool skipSubBlocks(const uint8_t* data, size_t size, size_t& at) {
  while (at < size) {
    const uint8_t length = data[at++];
    if (length == 0) return true;
    at += length;
  }
  return false;
}

}  // namespace

bool gifWithinLimits(const uint8_t* data, size_t size, long long maxPixels, int maxSide) {
  if (size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) {
    return true;
  }
  const unsigned screenW = le16(data + 6), screenH = le16(data + 8);
  if (static_cast<long long>(screenW) > maxSide || static_cast<long long>(screenH) > maxSide) {
    return false;
  }
  size_t at = 13 + colourTableSize(data[10]);
  long long pixels = 0;
  while (at < size) {
    const uint8_t block = data[at++];
    if (block == 0x3b) return true;  // trailer
    if (block == 0x21) {             // extension: label, then sub-blocks
      if (++at > size || !skipSubBlocks(data, size, at)) return true;
      continue;
    }
    if (block != 0x2c || at + 9 > size) return true;  // the decoder stops here too
    const long long w = le16(data + at + 4), h = le16(data + at + 6);
    if (w > maxSide || h > maxSide) return false;
    pixels += w * h;
    if (pixels > maxPixels) return false;
    at += 9 + colourTableSize(data[at + 8]);
    if (++at > size || !skipSubBlocks(data, size, at)) return true;  // code size, then data
  }
  return true;
}

bool jpegWithinScanLimit(const uint8_t* data, size_t size, int maxScans) {
  if (size < 2 || data[0] != 0xff || data[1] != 0xd8) return true;
  // A marker in entropy-coded data: 0xff followed by neither a stuffed zero
  // nor a restart marker.
  auto endsData = [&](size_t at) {
    return data[at] == 0xff && data[at + 1] != 0 && !(data[at + 1] >= 0xd0 && data[at + 1] <= 0xd7);
  };
  size_t at = 2;
  int scans = 0;
  while (at < size) {
    if (data[at] != 0xff) return true;
    while (at < size && data[at] == 0xff) ++at;  // fill bytes
    if (at >= size) return true;
    const uint8_t marker = data[at++];
    if (marker == 0xd9) return true;  // end of image
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
    if (at + 2 > size) return true;
    const size_t length = size_t(data[at]) << 8 | data[at + 1];
    if (length < 2) return true;
    at += length;
    if (marker != 0xda) continue;
    if (++scans > maxScans) return false;
    while (at + 1 < size && !endsData(at)) ++at;
    if (at + 1 >= size) return true;
  }
  return true;
}

}  // namespace brindlow
