/*
 * Turns a decoded image into a matrix, borrowing the memory of a 32-bit one and unpacking 1-bit
 * and 8-bit ones into a grey copy; bgrOf then makes three-channel copies from either kind.
 */
#include "recognition/page_image.h"

#include <leptonica/allheaders.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace brindlow {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the page image reads Leptonica's 32-bit words as bytes");

bool pageImageOf(PixPtr decoded, PageImage& page) {
  page = PageImage();
  if (pixGetDepth(decoded.get()) == 1) {
    decoded.reset(pixConvertTo8(decoded.get(), 0));
    if (!decoded) return false;
  }
  const int width = pixGetWidth(decoded.get()), height = pixGetHeight(decoded.get());
  // Taken only after the 1-bit conversion, which frees the image it replaces.
  l_uint32* data = pixGetData(decoded.get());
  const int wordsPerLine = pixGetWpl(decoded.get());
  try {
    if (pixGetDepth(decoded.get()) == 32) {
      page.pixels = cv::Mat(height, width, CV_8UC4, data, static_cast<size_t>(wordsPerLine) * 4);
      // The matrix doesn't own its pixels, so the image must move in beside it; the move leaves
      // `data` valid.
      page.decoded = std::move(decoded);
      return true;
    }
    page.pixels.create(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y) {
      const l_uint32* line = data + static_cast<size_t>(y) * wordsPerLine;
      uchar* row = page.pixels.ptr<uchar>(y);
      // The macro undoes the byte swap within words: x = 0 reads the byte at offset 3.
      for (int x = 0; x < width; ++x) row[x] = GET_DATA_BYTE(line, x);
    }
  } catch (const cv::Exception&) {
    return false;
  }
  return true;
}

cv::Mat bgrOf(const cv::Mat& pixels) {
  cv::Mat bgr;
  if (pixels.channels() == 1) {
    cv::cvtColor(pixels, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
  }
  bgr.create(pixels.size(), CV_8UC3);
  // Source and target channel pairs: 1 to 0, 2 to 1, 3 to 2; channel 0 is dropped.
  const int fromTo[] = {1, 0, 2, 1, 3, 2};
  cv::mixChannels(&pixels, 1, &bgr, 1, fromTo, 3);
  return bgr;
}

}  // namespace brindlow
