// The values the reading order and the page text work on: what the
// recogniser reports for one region of text, and what one image comes down
// to.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_PAGE_H_
#define BRINDLOW_RECOGNITION_LAYOUT_PAGE_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recognition/layout/box.h"

namespace brindlow {

// One kept line of a page: its text, its confidence and where it is.
struct PageLine {
  std::string text;  // UTF-8
  float conf = 0;
  PixelBox box;      // in whole pixels of the image as stored
};

// Why an image was not read: the one list of reasons, from the file's
// opening to the worker that read it. Every record of an image not read
// has "" as its text and 0 as its confidence, whatever the reason.
enum class Unread {
  none,              // read: its text, maybe none (a blank image)
  notFound,          // no such file (or a path through something else)
  permissionDenied,  // the file or a folder on its way may not be read
  notRegularFile,    // a folder, a FIFO, a socket or a device
  notAnImage,        // no image format the decoder reads, or an empty file
  damaged,           // truncated or damaged: an image that does not decode
  tooLarge,          // past a size limit of the file, the image or the decoder
  outOfTime,         // past the time limit
  engineCrash,       // the reading worker crashed or aborted on it
  outOfMemory,       // an allocation failed; stays the last (the workers' replies check it)
};

// One image's text in reading order and the mean confidence of its lines.
struct PageResult {
  std::string text;  // UTF-8, possibly empty
  float conf = 0;    // 0 when no line was kept
  // The kept lines in reading order: `text` is their texts joined with the
  // mode's separator, `conf` the mean of their confidences.
  std::vector<PageLine> lines;
  // Why the image was not read (none when it was), and the system's reason
  // beside it where there is one ("Input/output error", "Segmentation
  // fault"), else "".
  Unread unread = Unread::none;
  std::string unreadDetail;
};

// The empty result of an image not read, for `why`.
inline PageResult notRead(Unread why, std::string detail = {}) {
  PageResult page;
  page.unread = why;
  page.unreadDetail = std::move(detail);
  return page;
}

// The recogniser's best reading of a region.
struct Candidate {
  std::string string;  // UTF-8
  float confidence = 0;  // 0 to 1
};

// One region of recognised text, the unit the reading order sorts.
struct TextObservation {
  Rect boundingBox;
  std::optional<Candidate> topCandidate;  // absent when nothing was read
  // The region in whole pixels of the image as stored (top-left origin,
  // right and bottom exclusive), whatever image the recogniser was handed.
  PixelBox pixels;
};

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_PAGE_H_
