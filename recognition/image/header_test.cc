/*
 * Builds small GIF and JPEG byte streams by hand and checks that the header walks accept or refuse
 * them right at their limits. The GIF cases go through one helper that fixes the pixel budget and
 * side limit. The JPEG scan cases run twice, over a memory buffer and over a file read through its
 * window, so both byte sources must give the same answer. A last test looks at the progressive
 * flag, which the file walk alone reports.
 */
#include "recognition/image/header.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlow {
namespace {

// Chosen so that a 40 x 25 frame meets the budget exactly, and a 101 x 1 frame breaks the side
// limit while far below the budget.
constexpr long long kBudget = 1000;
constexpr int kSide = 100;

std::string le16(unsigned v) { return {char(v), char(v >> 8)}; }

// A GIF with a two-colour global table; each frame has a four-colour local
// table and a short data run, an extension comes before every frame.
std::string gif(unsigned screenW, unsigned screenH, const std::vector<std::pair<unsigned, unsigned>>& frames,
                bool trailer = true) {
  // Flags 0x80 announce a table of 3 * 2 = 6 bytes, so the first block starts at 13 + 6 = 19. Zero
  // bytes need counted strings, as a plain literal would end at the first one.
  std::string g = "GIF89a" + le16(screenW) + le16(screenH) + "\x80" + std::string(2, '\0');
  g += std::string(6, '\x7f');
  for (const auto& [w, h] : frames) {
    g += std::string("\x21\xf9\x04\x00\x00\x00\x00\x00", 8);  // graphic control
    g += "\x2c" + le16(0) + le16(0) + le16(w) + le16(h) + "\x81" + std::string(12, '\x11');
    // Code size 2, a sub-block of three bytes, then the zero terminator. The sub-block contains
    // 0x2c, the byte that introduces a frame, so the walk has to skip it by length.
    g += std::string("\x02\x03\x2c\xff\x01\x00", 6);
  }
  if (trailer) g += "\x3b";
  return g;
}

bool within(const std::string& bytes) {
  return gifWithinLimits(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kBudget, kSide);
}

TEST(GifWithinLimits, SizesOfScreenAndEveryFrameCount) {
  struct Case {
    const char* what;
    std::string bytes;
    bool within;
  };
  // In the cut case the frame introducer is at offset 27 and its nine header bytes would end at
  // 37, past the 30 kept.
  const Case cases[] = {
      {"one small frame", gif(10, 10, {{10, 10}}), true},
      {"frames adding up to the budget", gif(40, 25, {{40, 25}}), true},
      {"frames adding up to one pixel over", gif(40, 25, {{40, 25}, {1, 1}}), false},
      {"a later frame over the budget", gif(10, 10, {{10, 10}, {50, 50}}), false},
      {"a frame wider than the side limit", gif(10, 10, {{101, 1}}), false},
      {"a frame taller than the side limit", gif(10, 10, {{1, 101}}), false},
      {"a screen wider than the side limit", gif(65535, 1, {{1, 1}}), false},
      {"the biggest size a GIF can declare", gif(65535, 65535, {{65535, 65535}}), false},
      {"no trailer", gif(10, 10, {{10, 10}}, false), true},
      {"ends inside a frame header", gif(10, 10, {{10, 10}}).substr(0, 30), true},
      {"not a GIF", std::string("\x89PNG\r\n\x1a\n") + std::string(40, '\xff'), true},
      {"nothing", "", true},
      {"only the signature", "GIF89a", true},
  };
  for (const Case& c : cases) EXPECT_EQ(within(c.bytes), c.within) << c.what;
}

TEST(GifWithinLimits, AnOverBudgetFrameAfterTheEndIsNotLookedAt) {
  std::string g = gif(10, 10, {{10, 10}}) + gif(10, 10, {{99, 99}}).substr(13);
  EXPECT_TRUE(within(g));
}

}  // namespace

namespace {

// A JPEG-like stream: SOI, an APP1 holding `app`, then `scans` scans whose
// data has stuffed bytes and restart markers, then EOI.
std::string jpeg(int scans, const std::string& app = "Exif", bool end = true) {
  std::string j = "\xff\xd8";
  // The length field counts its own two bytes, so "Exif" is stored as 6.
  j += "\xff\xe1" + std::string{char((app.size() + 2) >> 8), char(app.size() + 2)} + app;
  for (int i = 0; i < scans; ++i) {
    j += std::string("\xff\xc4\x00\x04\x00\x00", 6);           // a table between scans
    j += std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10);  // scan header
    // Neither ff 00 nor ff d0 may end the data. The closing ff ff does, and is then skipped as
    // fill before the next marker.
    j += std::string("\x12\xff\x00\xda\x34\xff\xd0\x56\xff\xff", 10);  // data, then fill
  }
  if (end) j += "\xff\xd9";
  return j;
}

bool scansWithin(const std::string& bytes, int limit) {
  return jpegWithinScanLimit(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), limit);
}

// The same walk over a file holding `bytes`, read through its window.
bool fileScansWithin(const std::string& bytes, int limit, bool* progressive = nullptr) {
  // The write leaves the file offset at the end; no rewind is needed because the walk reads with
  // pread at explicit offsets.
  const int fd = memfd_create("jpeg", MFD_CLOEXEC);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "cannot make the file";
    return false;
  }
  const bool within = jpegFileWithinScanLimit(fd, limit, progressive);
  close(fd);
  return within;
}

// Segments of `length` bytes each, enough to push what follows them past
// the file walk's window.
std::string bigSegments(int count, size_t length = 60000) {
  // The two-byte length field includes itself, so `length` can be at most 65533.
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += "\xff\xe2" + std::string{char((length + 2) >> 8), char(length + 2)} + std::string(length, 'x');
  }
  return s;
}

TEST(JpegWithinScanLimit, CountsTheScansOfTheImage) {
  struct Case {
    const char* what;
    std::string bytes;
    bool within;
  };
  std::string markersInPayload;
  for (int i = 0; i < 50; ++i) markersInPayload += "\xff\xda\x00\x02";
  // The 60-byte cut falls in the second scan, which spans bytes 36 to 62. The case with scans
  // after the end holds 13, but the walk stops at the first end marker, having counted 5.
  const Case cases[] = {
      {"one scan", jpeg(1), true},
      {"at the limit", jpeg(10), true},
      {"one over", jpeg(11), false},
      {"scan markers inside another segment", jpeg(1, markersInPayload), true},
      {"no end of image", jpeg(11, "Exif", false), false},
      {"cut inside the scans", jpeg(11).substr(0, 60), true},
      {"scans after the end of image", jpeg(5) + jpeg(8).substr(2), true},
      {"not a JPEG", std::string("\x89PNG") + jpeg(20), true},
      {"nothing", "", true},
      {"only the start", "\xff\xd8", true},
      {"scans past several windows", "\xff\xd8" + bigSegments(3) + jpeg(11).substr(2), false},
      {"a segment that runs past the end", "\xff\xd8" + bigSegments(1).substr(0, 100), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scansWithin(c.bytes, 10), c.within) << c.what;
    EXPECT_EQ(fileScansWithin(c.bytes, 10), c.within) << c.what << " (file)";
  }
}

TEST(JpegFileWithinScanLimit, SaysWhenAFrameIsProgressive) {
  const std::string frame = std::string("\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00", 11);
  const std::pair<std::string, bool> cases[] = {
      {"\xff\xc0" + frame, false},  // baseline
      {"\xff\xc1" + frame, false},  // extended sequential
      {"\xff\xc2" + frame, true},   // progressive
      {"\xff\xca" + frame, true},   // progressive, arithmetic coding
  };
  for (const auto& [sof, progressive] : cases) {
    // The frame header after 180 KB of metadata.
    const std::string bytes = "\xff\xd8" + bigSegments(3) + sof + jpeg(2).substr(2);
    // Starts as the opposite of the expected answer, so a walk that never wrote the flag would
    // fail.
    bool found = !progressive;
    EXPECT_TRUE(fileScansWithin(bytes, 10, &found));
    EXPECT_EQ(found, progressive) << int(static_cast<unsigned char>(sof[1]));
  }
}

}  // namespace
}  // namespace brindlow
