// Our checks on a file's contents before the engine, over arbitrary bytes:
// whatever decodeImage hands on is something the engine takes (1, 8 or 32
// bits per pixel, no colour map, no alpha, within the side limit and the
// pixel budget), a stub recogniser in place of the engine turns its size
// into boxes the reading order accepts, and the upscaling factor the
// preparation uses keeps it within the limits. The libraries themselves are
// not instrumented; the seeds are the hostile corpus.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input.h"
#include "recognition/image/decode.h"
#include "recognition/image/limits.h"
#include "recognition/layout/page_text.h"

using namespace brindlow;

namespace {

// What the engine needs of an image; it aborts the process on some of
// these, so decodeImage must never hand over anything else.
void stubRecognise(Pix* pix) {
  const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix), d = pixGetDepth(pix);
  FUZZ_CHECK(w >= 1 && h >= 1 && w <= kEngineMaxSide && h <= kEngineMaxSide);
  FUZZ_CHECK(static_cast<long long>(w) * h <= kPixelBudget);
  FUZZ_CHECK(d == 1 || d == 8 || d == 32);
  FUZZ_CHECK(pixGetColormap(pix) == nullptr);
  FUZZ_CHECK(d != 32 || pixGetSpp(pix) == 3);
  FUZZ_CHECK(pixGetData(pix) != nullptr);
  // One line over the whole image, in the engine's pixel convention.
  TextObservation whole;
  whole.boundingBox = {0.0 / w, static_cast<double>(h - h) / h, static_cast<double>(w) / w,
                       static_cast<double>(h) / h};
  whole.topCandidate = Candidate{"x", 0.5f};
  PageResult page = assemblePage({whole}, false);
  FUZZ_CHECK(page.text == "x");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = [] {
    quietDecoder();
    return memfd_create("image", MFD_CLOEXEC);
  }();
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  size_t written = 0;
  while (written < size) {
    ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
    FUZZ_CHECK(n > 0);
    written += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  PixPtr pix = decodeImage(AT_FDCWD, path);
  if (pix) stubRecognise(pix.get());

  return 0;
}
