#include "recognition/image/decode.h"

#include <fcntl.h>
#include <leptonica/allheaders.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BRINDLOW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINDLOW_ADDRESS_SANITIZER 1
#endif
#endif

namespace brindlow {
namespace {

// A scratch folder, open, removed with its entries (no sub-folders).
struct Scratch {
  Scratch() {
    char name[] = "/tmp/brindlow-decode-XXXXXX";
    path = mkdtemp(name);
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    quietDecoder();
  }
  ~Scratch() { remove(); }
  void remove() {
    if (fd < 0) return;
    for (const std::string& entry : entries) unlinkat(fd, entry.c_str(), 0);
    close(fd);
    fd = -1;
    rmdir(path.c_str());
  }
  void write(const std::string& name, const std::string& bytes) {
    int out = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(out);
    entries.push_back(name);
  }
  std::string path;
  int fd = -1;
  std::vector<std::string> entries;
};

// A `w` x `h` colour image with a dark bar, encoded in `format`.
std::string encoded(int w, int h, int format) {
  Pix* pix = pixCreate(w, h, 32);
  pixSetAllArbitrary(pix, 0xf0e0d000);
  BOX* bar = boxCreate(w / 4, h / 3, w / 2, h / 3);
  pixSetInRectArbitrary(pix, bar, 0x20304000);
  boxDestroy(&bar);
  l_uint8* data = nullptr;
  size_t size = 0;
  pixWriteMem(&data, &size, pix, format);
  pixDestroy(&pix);
  std::string bytes(reinterpret_cast<char*>(data), size);
  std::free(data);
  return bytes;
}

// A JPEG whose frame header is made to declare `w` x `h`: the decoders fill
// the rest of such a file with grey.
std::string jpegDeclaring(int w, int h) {
  std::string bytes = encoded(64, 64, IFF_JFIF_JPEG);
  const size_t sof = bytes.find("\xff\xc0");
  EXPECT_NE(sof, std::string::npos);
  bytes[sof + 5] = char(h >> 8), bytes[sof + 6] = char(h);
  bytes[sof + 7] = char(w >> 8), bytes[sof + 8] = char(w);
  return bytes;
}

// Every suffix "--ext" may name is a format read here: a file of that
// format, made by Leptonica's writer, decodes to its image.
TEST(DecodeImage, ReadsEveryFormatItsSuffixesName) {
  Scratch dir;
  const struct {
    const char* suffix;
    int format;
    int depth;  // of the image written
  } writers[] = {
      {"png", IFF_PNG, 32},  {"jpg", IFF_JFIF_JPEG, 32}, {"jpeg", IFF_JFIF_JPEG, 8},
      {"tif", IFF_TIFF_LZW, 32}, {"tiff", IFF_TIFF_G4, 1}, {"bmp", IFF_BMP, 32},
      {"gif", IFF_GIF, 8},   {"webp", IFF_WEBP, 32},    {"pnm", IFF_PNM, 32},
      {"pbm", IFF_PNM, 1},   {"pgm", IFF_PNM, 8},       {"ppm", IFF_PNM, 32},
      {"jp2", IFF_JP2, 32},
  };
  for (const std::string& suffix : decodableSuffixes()) {
    const auto* writer = std::find_if(std::begin(writers), std::end(writers),
                                      [&](const auto& w) { return suffix == w.suffix; });
    ASSERT_NE(writer, std::end(writers)) << suffix << ": no file of that format is tried";
    Pix* colour = pixCreate(80, 40, 32);
    pixSetAllArbitrary(colour, 0xf0e0d000);
    BOX* bar = boxCreate(20, 13, 40, 13);
    pixSetInRectArbitrary(colour, bar, 0x20304000);
    boxDestroy(&bar);
    Pix* pix = writer->depth == 32 ? pixClone(colour)
               : writer->depth == 8 ? pixConvertTo8(colour, 0)
                                    : pixConvertTo1(colour, 128);
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(pixWriteMem(&data, &size, pix, writer->format), 0) << suffix;
    const std::string name = "image." + suffix;
    dir.write(name, std::string(reinterpret_cast<char*>(data), size));
    std::free(data);
    DecodeFailure failure;
    PixPtr decoded = decodeImage(dir.fd, name, &failure);
    ASSERT_NE(decoded, nullptr) << suffix << ": " << static_cast<int>(failure.why);
    EXPECT_EQ(pixGetWidth(decoded.get()), 80) << suffix;
    EXPECT_EQ(pixGetHeight(decoded.get()), 40) << suffix;
    // The bar is there: the middle is dark, the corner light.
    l_uint32 middle = 0, corner = 0;
    PixPtr grey(pixConvertTo8(decoded.get(), 0));
    pixGetPixel(grey.get(), 40, 19, &middle);
    pixGetPixel(grey.get(), 2, 2, &corner);
    EXPECT_LT(middle, 100u) << suffix;
    EXPECT_GT(corner, 150u) << suffix;
    pixDestroy(&pix);
    pixDestroy(&colour);
  }
}

TEST(DecodeImage, ReadsRegularFilesOnlyAndNeverOpensTheOthers) {
  Scratch dir;
  dir.write("image.png", encoded(80, 40, IFF_PNG));
  dir.write("image.jpg", encoded(80, 40, IFF_JFIF_JPEG));
  dir.write("empty.png", "");
  dir.write("text.png", "not an image at all");
  const std::string png = encoded(80, 40, IFF_PNG);
  dir.write("cut.png", png.substr(0, png.size() / 2));
  ASSERT_EQ(symlinkat("image.png", dir.fd, "link.png"), 0);
  ASSERT_EQ(symlinkat("nowhere.png", dir.fd, "dangling.png"), 0);
  ASSERT_EQ(mkdirat(dir.fd, "folder.png", 0755), 0);
  ASSERT_EQ(mkfifoat(dir.fd, "fifo.png", 0644), 0);
  dir.entries.insert(dir.entries.end(), {"link.png", "dangling.png", "fifo.png"});
  // A writer blocked in its open of the FIFO: an open for reading would
  // release it.
  const pid_t writer = fork();
  if (writer == 0) {
    int fd = openat(dir.fd, "fifo.png", O_WRONLY);
    _exit(fd >= 0 ? 0 : 1);
  }
  // Each file's reason, and the system's words for it.
  const struct {
    const char* name;
    Unread why;
    const char* detail;
  } cases[] = {
      {"image.png", Unread::none, ""},
      {"image.jpg", Unread::none, ""},
      {"link.png", Unread::none, ""},
      {"empty.png", Unread::notAnImage, "an empty file"},
      {"text.png", Unread::notAnImage, ""},
      {"cut.png", Unread::damaged, ""},
      {"dangling.png", Unread::notFound, ""},
      {"folder.png", Unread::notRegularFile, "a folder"},
      {"fifo.png", Unread::notRegularFile, "a FIFO"},
      {"missing.png", Unread::notFound, ""},
      {"image.png/x.png", Unread::notFound, "Not a directory"},
      {"image.png\r", Unread::notFound, "the path ends in a carriage return"},
      {"wide.png", Unread::tooLarge, "40000 x 10 pixels"},
  };
  dir.write("wide.png", encoded(40000, 10, IFF_PNG));
  for (const auto& c : cases) {
    DecodeFailure failure{Unread::outOfTime, "left over"};
    PixPtr pix = decodeImage(dir.fd, c.name, &failure);
    EXPECT_EQ(pix != nullptr, c.why == Unread::none) << c.name;
    EXPECT_EQ(failure.why, c.why) << c.name;
    EXPECT_EQ(failure.detail, c.detail) << c.name;
    if (pix) {
      EXPECT_EQ(pixGetWidth(pix.get()), 80) << c.name;
      EXPECT_EQ(pixGetHeight(pix.get()), 40) << c.name;
    }
  }
  usleep(100000);  // time for a released writer to finish
  EXPECT_EQ(waitpid(writer, nullptr, WNOHANG), 0) << "the FIFO was opened";
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  unlinkat(dir.fd, "folder.png", AT_REMOVEDIR);
}

TEST(DecodeImage, AFileFarTooSmallForItsDeclaredSizeIsRefused) {
  Scratch dir;
  const struct {
    const char* name;
    int side;
    bool decoded;
  } cases[] = {
      {"as_made.jpg", 64, true},
      {"hollow.jpg", 8192, false},         // a few hundred bytes for 64 megapixels
  };
  for (const auto& c : cases) {
    dir.write(c.name, jpegDeclaring(c.side, c.side));
    DecodeFailure failure;
    PixPtr pix = decodeImage(dir.fd, c.name, &failure);
    EXPECT_EQ(pix != nullptr, c.decoded) << c.name;
    EXPECT_EQ(failure.why, c.decoded ? Unread::none : Unread::damaged) << c.name;
  }
}

// Kilobytes of address space the process has mapped.
long mappedKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  while (status && std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmSize:", 7) == 0) kb = std::atol(line + 7);
  }
  if (status) std::fclose(status);
  return kb;
}

// Decodes `name` with 40 MB of address space to spare, and exits: 2 when
// it decoded, 1 when it was out of memory, 0 when it failed otherwise. The
// exit skips the destructors, so the child's own scratch folder (the test
// ran again up to here) is removed first.
[[noreturn]] void decodeWithinSpareSpace(Scratch& dir, const char* name) {
  const int dirFd = dir.fd;
  const rlim_t limit = static_cast<rlim_t>(mappedKb() + 40 * 1024) * 1024;
  rlimit rl{limit, limit};
  if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(3);
  DecodeFailure failure;
  PixPtr pix = decodeImage(dirFd, name, &failure);
  const int status = pix ? 2 : failure.why == Unread::outOfMemory ? 1 : 0;
  dir.remove();
  _exit(status);
}

TEST(DecodeImage, AnAllocationThatFailsIsOutOfMemoryNotABlankImage) {
#ifdef BRINDLOW_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#endif
  Scratch dir;
  dir.write("large.png", encoded(4000, 4000, IFF_PNG));   // 16 MP: ~110 MB to decode
  dir.write("large.jpg", encoded(4000, 4000, IFF_JFIF_JPEG));
  dir.write("text.png", "not an image at all");
  dir.write("hollow.jpg", jpegDeclaring(8192, 8192));
  const struct {
    const char* name;
    Unread failure;
  } cases[] = {
      {"large.png", Unread::outOfMemory},
      {"large.jpg", Unread::outOfMemory},
      {"text.png", Unread::notAnImage},
      // Refused from its size alone, before its 256 MB are asked for.
      {"hollow.jpg", Unread::damaged},
  };
  // Each decode runs in a fresh run of this test binary, whose address space
  // allows 40 MB more than it has: a forked child would inherit the heap
  // that earlier tests freed, and decode into it whatever the limit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& c : cases) {
    EXPECT_EXIT(decodeWithinSpareSpace(dir, c.name),
                testing::ExitedWithCode(c.failure == Unread::outOfMemory ? 1 : 0), "")
        << c.name;
    // And without the limit the images are fine.
    EXPECT_EQ(decodeImage(dir.fd, c.name) != nullptr, c.failure == Unread::outOfMemory)
        << c.name;
  }
}

}  // namespace
}  // namespace brindlow
