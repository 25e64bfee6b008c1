#include "recognition/image/decode.h"

#include <fcntl.h>
#include <leptonica/allheaders.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "recognition/image/header.h"
#include "recognition/image/limits.h"

namespace brindlow {
namespace {

void ignoreMessage(const char*) {}

// The first bytes of a file: enough for every header read from memory.
constexpr size_t kPrefixBytes = 64 * 1024;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The reason a failed stat, open or read of the file gives, by its errno:
// the errno's own words beside it unless the reason says as much.
DecodeFailure systemFailure(int error) {
  switch (error) {
    case ENOENT:
      return {Unread::notFound, ""};
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return {Unread::notFound, std::strerror(error)};
    case EACCES:
    case EPERM:
      return {Unread::permissionDenied, ""};
    case ENOMEM:
      return {Unread::outOfMemory, ""};
    default:
      return {Unread::damaged, std::strerror(error)};
  }
}

// What kind of file, not a regular one, `mode` is.
const char* fileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "";
}

// Why a regular file of `size` bytes cannot be an image, or none.
DecodeFailure sizeFailure(off_t size) {
  if (size <= 0) return {Unread::notAnImage, "an empty file"};
  if (size > kMaxFileBytes) return {Unread::tooLarge, "a file of more than 512 MiB"};
  return {};
}

// Opens the entry at `path` when, once links are followed, it is a regular
// file of a size an image may have. The type is looked at before the open,
// so a FIFO or a device under an image name is never opened (opening one
// can block, release a writer, allocate a terminal or move a tape), and
// again after it, on the same file. Null otherwise, with `failure` set.
FilePtr openImageFile(int dirFd, const std::string& path, off_t* size, DecodeFailure* failure) {
  struct stat before;
  if (::fstatat(dirFd, path.c_str(), &before, 0) != 0) {
    *failure = systemFailure(errno);
    return nullptr;
  }
  if (!S_ISREG(before.st_mode)) {
    *failure = {Unread::notRegularFile, fileKind(before.st_mode)};
    return nullptr;
  }
  *failure = sizeFailure(before.st_size);
  if (failure->why != Unread::none) return nullptr;
  const int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *failure = systemFailure(errno);
    return nullptr;
  }
  struct stat after;
  if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || after.st_dev != before.st_dev ||
      after.st_ino != before.st_ino) {
    // Replaced while it was opened.
    *failure = {Unread::damaged, "the file changed while it was opened"};
    ::close(fd);
    return nullptr;
  }
  *failure = sizeFailure(after.st_size);
  if (failure->why != Unread::none) {
    ::close(fd);
    return nullptr;
  }
  FilePtr file(::fdopen(fd, "rb"));
  if (!file) {
    *failure = systemFailure(errno);
    ::close(fd);
    return nullptr;
  }
  *size = after.st_size;
  return file;
}

// Reads up to `limit` bytes from the start of the file, whose offset is
// left at 0. A file that shrank while read is taken as it was.
bool readFrom(FILE* file, size_t limit, std::vector<l_uint8>& data) {
  data.resize(limit);
  std::rewind(file);
  const size_t got = std::fread(data.data(), 1, limit, file);
  const bool ok = !std::ferror(file);
  data.resize(got);
  std::rewind(file);
  return ok && got > 0;
}

// The fields of an image header that the limits look at.
struct Header {
  l_int32 w = 0, h = 0, bps = 0, spp = 0, iscmap = 0;
};

// Formats whose Leptonica readers take the file as a stream; the others
// (BMP, GIF, WebP, ...) read the whole file into memory themselves, and
// their header readers want it whole too.
bool decodedFromStream(l_int32 format) {
  return format == IFF_PNG || format == IFF_JFIF_JPEG || format == IFF_PNM ||
         format == IFF_JP2 || L_FORMAT_IS_TIFF(format);
}

// The header fields of a file whose format is decodedFromStream, read from
// the stream (a JPEG's frame header may follow many kilobytes of metadata,
// a TIFF's directory may sit at the end). False when there is none.
bool readStreamHeader(FILE* file, l_int32 format, Header& header) {
  std::rewind(file);
  l_ok failed = 1;
  if (format == IFF_PNG) {
    failed = freadHeaderPng(file, &header.w, &header.h, &header.bps, &header.spp, &header.iscmap);
  } else if (format == IFF_JFIF_JPEG) {
    header.bps = 8;
    failed = freadHeaderJpeg(file, &header.w, &header.h, &header.spp, nullptr, nullptr);
  } else if (format == IFF_PNM) {
    failed = freadHeaderPnm(file, &header.w, &header.h, nullptr, nullptr, &header.bps, &header.spp);
  } else if (format == IFF_JP2) {
    failed = freadHeaderJp2k(file, &header.w, &header.h, &header.bps, &header.spp, nullptr);
  } else {
    failed = freadHeaderTiff(file, 0, &header.w, &header.h, &header.bps, &header.spp, nullptr,
                             &header.iscmap, nullptr);
  }
  std::rewind(file);
  return failed == 0;
}

// The decoder's peak memory for an image with `header`, in bytes: what the
// format's reader holds of its own beside the image it makes, and that
// image (4 bytes a pixel once in colour, or in grey with alpha; 1 in grey),
// or that image and the one the flattening makes, whichever is more.
double decodeCost(l_int32 format, const Header& header, off_t fileBytes, bool progressive) {
  const double pixels = static_cast<double>(header.w) * header.h;
  const double image = (header.spp >= 2 || header.iscmap) ? 4 : 1;
  double reader = 0;
  if (format == IFF_PNG) {
    // Every row, stripped to 8 bits a sample, is held until the image is made.
    reader = header.spp * std::min(header.bps, 8) / 8.0;
  } else if (format == IFF_JFIF_JPEG) {
    // Two bytes for each coefficient, every component at full size at worst.
    reader = progressive ? 2.0 * header.spp : 0;
  } else {
    return fileBytes + pixels * 8;  // read whole, or not known: a generous figure
  }
  return pixels * std::max(reader + image, image + 4 * (image == 4));
}

// Fewest bytes a complete file of a `w` x `h` image can have. A compressed
// PNG stream packs at most 1032 bytes into one (the deflate limit) and a
// row holds at least a bit a pixel; a baseline or progressive JPEG codes at
// least one bit for each 8 x 8 block. Taken 4 times lower still, a smaller
// file is cut short: the decoders would fill gigabytes with nothing from
// a few hundred bytes.
off_t leastCompleteBytes(l_int32 format, long long w, long long h) {
  if (format == IFF_PNG) return static_cast<off_t>(w * h / (8 * 1032 * 4));
  if (format == IFF_JFIF_JPEG) return static_cast<off_t>(w * h / (64 * 8 * 4));
  return 0;
}

// True when the failed allocation, not the file, is why a decoder gave no
// image: malloc reported ENOMEM, and `bytes` (what the image needs, from
// its header) cannot be had now either. A file that makes its decoder ask
// for an absurd size fails the first test only.
bool memoryRanOut(int error, size_t bytes) {
  if (error != ENOMEM) return false;
  // Held in a volatile, so the allocation is not optimised away.
  void* volatile probe = std::malloc(bytes);
  if (!probe) return true;
  std::free(probe);
  return false;
}

// Mean brightness (0 to 255) of the pixels, weighted by their opacity.
double opaqueBrightness(Pix* pix) {
  const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix);
  const l_int32 wpl = pixGetWpl(pix);
  const l_uint32* data = pixGetData(pix);
  double sum = 0, weight = 0;
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<size_t>(y) * wpl;
    for (l_int32 x = 0; x < w; ++x) {
      l_int32 r, g, b, a;
      extractRGBAValues(line[x], &r, &g, &b, &a);
      sum += a * (0.299 * r + 0.587 * g + 0.114 * b);
      weight += a;
    }
  }
  return weight > 0 ? sum / weight : 0;
}

// True when no pixel is in the least transparent: the alpha channel can
// then be dropped as it is, with no blend and no copy (most screenshots).
bool fullyOpaque(Pix* pix) {
  const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix);
  const l_int32 wpl = pixGetWpl(pix);
  const l_uint32* data = pixGetData(pix);
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<size_t>(y) * wpl;
    for (l_int32 x = 0; x < w; ++x) {
      if (((line[x] >> L_ALPHA_SHIFT) & 0xff) != 0xff) return false;
    }
  }
  return true;
}

// Composites an image with alpha over black when its visible pixels are
// light (white text on a transparent background), else over white.
PixPtr flattenAlpha(PixPtr pix) {
  const l_uint32 backdrop = opaqueBrightness(pix.get()) > 127.5 ? 0x00000000 : 0xffffff00;
  return PixPtr(pixAlphaBlendUniform(pix.get(), backdrop));
}

}  // namespace

void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }

const std::vector<std::string>& decodableSuffixes() {
  static const std::vector<std::string> suffixes = {
      "png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif", "webp",
      "pnm", "pbm", "pgm", "ppm", "jp2"};
  return suffixes;
}

void quietDecoder() {
  setMsgSeverity(L_SEVERITY_NONE);
  leptSetStderrHandler(ignoreMessage);
}

PixPtr decodeImage(int dirFd, const std::string& path, DecodeFailure* failure) {
  DecodeFailure unused;
  DecodeFailure& why = failure ? *failure : unused;
  why = {};
  off_t size = 0;
  FilePtr file = openImageFile(dirFd, path, &size, &why);
  if (!file) {
    // Most often a list written with Windows line endings.
    if (why.why == Unread::notFound && why.detail.empty() && !path.empty() &&
        path.back() == '\r') {
      why.detail = "the path ends in a carriage return";
    }
    return nullptr;
  }
  const DecodeFailure damaged{Unread::damaged, ""};
  const DecodeFailure tooLarge{Unread::tooLarge, ""};

  // The format and, for most files, the header come from the first bytes.
  std::vector<l_uint8> data;
  if (!readFrom(file.get(), kPrefixBytes, data)) {
    why = std::ferror(file.get()) ? systemFailure(errno) : damaged;
    return nullptr;
  }
  std::vector<l_uint8> magic(data.begin(), data.begin() + std::min<size_t>(data.size(), 16));
  magic.resize(16, 0);
  l_int32 format = IFF_UNKNOWN;
  if (findFileFormatBuffer(magic.data(), &format) != 0 || format == IFF_UNKNOWN) {
    why = {Unread::notAnImage, ""};
    return nullptr;
  }

  Header header;
  bool progressive = false;
  const bool streamed = decodedFromStream(format);
  if (streamed) {
    // Each scan of a progressive JPEG is a pass over the whole image.
    if (format == IFF_JFIF_JPEG &&
        !jpegFileWithinScanLimit(::fileno(file.get()), kMaxJpegScans, &progressive)) {
      why = {Unread::tooLarge, "a JPEG of more than 500 scans"};
      return nullptr;
    }
    if (!readStreamHeader(file.get(), format, header)) {
      why = damaged;
      return nullptr;
    }
  } else {
    if (static_cast<size_t>(size) > data.size() && !readFrom(file.get(), size, data)) {
      why = std::ferror(file.get()) ? systemFailure(errno) : damaged;
      return nullptr;
    }
    // Leptonica's header read of a GIF decodes every frame: sizes first.
    if (!gifWithinLimits(data.data(), data.size(), kPixelBudget, kEngineMaxSide)) {
      why = tooLarge;
      return nullptr;
    }
    l_int32 memFormat = 0;
    if (pixReadHeaderMem(data.data(), data.size(), &memFormat, &header.w, &header.h, &header.bps,
                         &header.spp, &header.iscmap) != 0) {
      why = damaged;
      return nullptr;
    }
  }
  const l_int32 w = header.w, h = header.h;
  if (w <= 0 || h <= 0) {
    why = damaged;
    return nullptr;
  }
  if (!withinEngineLimits(w, h)) {
    why = {Unread::tooLarge, std::to_string(w) + " x " + std::to_string(h) + " pixels"};
    return nullptr;
  }
  if (size < leastCompleteBytes(format, w, h)) {
    why = damaged;  // cut short
    return nullptr;
  }
  if (decodeCost(format, header, size, progressive) > kMaxDecodeBytes) {
    why = tooLarge;
    return nullptr;
  }

  // A 32-bit image of the declared size: what any decoder must have room for.
  const size_t imageBytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  errno = 0;
  PixPtr pix(streamed ? pixReadStream(file.get(), 0) : pixReadMem(data.data(), data.size()));
  const int readError = errno;
  data = {};
  file.reset();
  if (!pix) {
    why = memoryRanOut(readError, imageBytes) ? DecodeFailure{Unread::outOfMemory, ""} : damaged;
    return nullptr;
  }
  // The header may have lied about the size.
  if (pixGetWidth(pix.get()) != w || pixGetHeight(pix.get()) != h) {
    why = damaged;
    return nullptr;
  }

  // The conversions fail on allocations alone, for any image a reader gives.
  errno = 0;
  if (pixGetColormap(pix.get())) pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
  if (pix) {
    const l_int32 depth = pixGetDepth(pix.get());
    if (depth == 16) {
      pix.reset(pixConvert16To8(pix.get(), L_MS_BYTE));
    } else if (depth != 1 && depth != 8 && depth != 32) {
      pix.reset(pixConvertTo8(pix.get(), 0));
    }
  }
  if (pix && pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4) {
    if (fullyOpaque(pix.get())) {
      pixSetSpp(pix.get(), 3);
    } else {
      pix = flattenAlpha(std::move(pix));
    }
  }
  if (!pix) {
    why = memoryRanOut(errno, imageBytes) ? DecodeFailure{Unread::outOfMemory, ""} : damaged;
  }
  return pix;
}

}  // namespace brindlow
