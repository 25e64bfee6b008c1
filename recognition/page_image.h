// The decoded image as OpenCV sees it, without a copy of a colour image: the
// learned models and the crops of lines read it from here.
#ifndef BRINDLOW_RECOGNITION_PAGE_IMAGE_H_
#define BRINDLOW_RECOGNITION_PAGE_IMAGE_H_

#include <opencv2/core.hpp>

#include "recognition/image/decode.h"

namespace brindlow {

// A decoded image: `pixels` is 8-bit grey (CV_8UC1, a copy: Leptonica packs
// grey bytes in words), or four bytes a pixel (CV_8UC4) over the decoded
// image's own memory, which `decoded` keeps, in the order Leptonica's words
// lie in memory on a little-endian machine: unused, blue, green, red.
struct PageImage {
  PixPtr decoded;
  cv::Mat pixels;
};

// The page image of a decoded image (1, 8 or 32 bits a pixel, as decodeImage
// gives them). False when memory ran out.
bool pageImageOf(PixPtr decoded, PageImage& page);

// A part of `pixels` (as in PageImage) as 8-bit BGR.
cv::Mat bgrOf(const cv::Mat& pixels);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_PAGE_IMAGE_H_
