#include "recognition/image/header.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

namespace {

// Bytes of a whole buffer.
struct MemoryBytes {
  const uint8_t* data;
  size_t size;
  int at(size_t i) const { return i < size ? data[i] : -1; }
};

// Bytes of an open file, read through a window that moves forwards with
// the walk, so a file is never held whole.
struct FileBytes {
  int fd;
  std::vector<uint8_t> window = std::vector<uint8_t>(64 * 1024);
  size_t start = 0, length = 0;
  bool failed = false;
  int at(size_t i) {
    if (i < start || i >= start + length) {
      start = i;
      length = 0;
      ssize_t n;
      do {
        n = ::pread(fd, window.data(), window.size(), static_cast<off_t>(i));
      } while (n < 0 && errno == EINTR);
      if (n < 0) failed = true;
      if (n <= 0) return -1;
      length = static_cast<size_t>(n);
    }
    return window[i - start];
  }
};

// The walk of jpegWithinScanLimit over any byte source; at(i) is -1 past
// the end.
template <typename Bytes>
bool scansWithinLimit(Bytes& bytes, int maxScans, bool* progressive) {
  if (bytes.at(0) != 0xff || bytes.at(1) != 0xd8) return true;
  // A marker in entropy-coded data: 0xff followed by neither a stuffed zero
  // nor a restart marker.
  auto endsData = [&](size_t at) {
    const int next = bytes.at(at + 1);
    return bytes.at(at) == 0xff && next != 0 && !(next >= 0xd0 && next <= 0xd7);
  };
  size_t at = 2;
  int scans = 0;
  while (bytes.at(at) >= 0) {
    if (bytes.at(at) != 0xff) return true;
    while (bytes.at(at) == 0xff) ++at;  // fill bytes
    if (bytes.at(at) < 0) return true;
    const int marker = bytes.at(at++);
    if (marker == 0xd9) return true;  // end of image
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
    const int high = bytes.at(at), low = bytes.at(at + 1);
    if (high < 0 || low < 0) return true;
    const size_t length = size_t(high) << 8 | size_t(low);
    if (length < 2) return true;
    if (marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce) *progressive = true;
    at += length;
    if (marker != 0xda) continue;
    if (++scans > maxScans) return false;
    while (bytes.at(at + 1) >= 0 && !endsData(at)) ++at;
    if (bytes.at(at + 1) < 0) return true;
  }
  return true;
}

}  // namespace

bool jpegWithinScanLimit(const uint8_t* data, size_t size, int maxScans) {
  MemoryBytes bytes{data, size};
  bool progressive = false;
  return scansWithinLimit(bytes, maxScans, &progressive);
}

bool jpegFileWithinScanLimit(int fd, int maxScans, bool* progressive) {
  FileBytes bytes{fd};
  bool found = false;
  const bool within = scansWithinLimit(bytes, maxScans, &found) && !bytes.failed;
  if (progressive) *progressive = found;
  return within;
}

}  // namespace brindlow
