#include "recognition/image/decode.h"

#include <fcntl.h>
#include <leptonica/allheaders.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "recognition/image/header.h"
#include "recognition/image/limits.h"

namespace brindlow {
namespace {

void ignoreMessage(const char*) {}

// Reads the whole file, opened without blocking so that a FIFO or a device
// under an image name cannot stall the batch.
bool readRegularFile(int dirFd, const std::string& path, std::vector<l_uint8>& data) {
  int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size > 0 && st.st_size <= kMaxFileBytes;
  if (ok) {
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
      ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    data.resize(got);  // a file that shrank while read is taken as it was
    ok = got > 0;
  }
  ::close(fd);
  return ok;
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

void quietDecoder() {
  setMsgSeverity(L_SEVERITY_NONE);
  leptSetStderrHandler(ignoreMessage);
}

PixPtr decodeImage(int dirFd, const std::string& path, DecodeFailure* failure) {
  if (failure) *failure = DecodeFailure::notAnImage;
  std::vector<l_uint8> data;
  if (!readRegularFile(dirFd, path, data)) return nullptr;

  // Leptonica's header read of a GIF decodes every frame: sizes first.
  if (!gifWithinLimits(data.data(), data.size(), kPixelBudget, kEngineMaxSide)) return nullptr;
  // Each scan of a progressive JPEG is a pass over the whole image.
  if (!jpegWithinScanLimit(data.data(), data.size(), kMaxJpegScans)) return nullptr;
  l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, iscmap = 0;
  if (pixReadHeaderMem(data.data(), data.size(), &format, &w, &h, &bps, &spp, &iscmap) != 0) {
    return nullptr;
  }
  if (!withinEngineLimits(w, h)) return nullptr;

  PixPtr pix(pixReadMem(data.data(), data.size()));
  data = {};
  if (!pix) return nullptr;
  // The header may have lied about the size.
  if (pixGetWidth(pix.get()) != w || pixGetHeight(pix.get()) != h) return nullptr;

  if (pixGetColormap(pix.get())) {
    pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
    if (!pix) return nullptr;
  }
  const l_int32 depth = pixGetDepth(pix.get());
  if (depth == 16) {
    pix.reset(pixConvert16To8(pix.get(), L_MS_BYTE));
  } else if (depth != 1 && depth != 8 && depth != 32) {
    pix.reset(pixConvertTo8(pix.get(), 0));
  }
  if (!pix) return nullptr;
  if (pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4) {
    if (fullyOpaque(pix.get())) {
      pixSetSpp(pix.get(), 3);
    } else {
      pix = flattenAlpha(std::move(pix));
    }
  }
  if (pix && failure) *failure = DecodeFailure::none;
  return pix;
}

}  // namespace brindlow
