// The ink test of the ladder of scales (text_scale.h): the marks of ink in a
// view of the page that no line found so far explains. Where such marks are
// as tall as letters, a look at that scale may find text there.
#ifndef BRINDLOW_RECOGNITION_INK_MARKS_H_
#define BRINDLOW_RECOGNITION_INK_MARKS_H_

#include <opencv2/core.hpp>

#include <vector>

#include "recognition/neural/detect.h"

namespace brindlow {

// One mark: a run of ink steps joined across their neighbours.
struct InkMark {
  cv::Point2f centre;  // in the pixels of the scale it was seen at
  int width = 0;       // in those pixels
  int height = 0;
  // The letters it may stand for: small letters run together into words,
  // so a mark counts as many letters as it is wider than high (at least 1).
  double letters = 1;
};

// What counts as a mark.
struct MarkRule {
  int inkContrast = 48;  // a step of at least this many grey levels within three pixels
  int leastLetter = 5;   // no shorter than this
  int widestMark = 30;   // no wider than this many times its height: a rule or a frame
  // Above 0, a sure line's box that stands more than this many times its
  // tall marks' height (holdsOneRow) explains none of their ink.
  double mostRowHeights = 0;
};

// The ink of an 8-bit grey view: 255 where it steps by the rule's contrast.
cv::Mat inkOf(const cv::Mat& grey, const MarkRule& rule);

// True unless `bounds` holds marks of ink (`marks`: letters, or words
// where letters run together; those of the upper quarter of heights count)
// of which it stands more than `mostRowHeights` times as high: it is then
// lines run together by a look too coarse to see the gaps between them. A
// box holding fewer than four marks (an icon, a word) is taken at its
// word, and specks under half `leastLetter` are no letters. All in one
// scale's pixels; a mark belongs to the box its centre lies in.
bool holdsOneRow(const std::vector<cv::Rect>& marks, const cv::Rect& bounds, double mostRowHeights,
                 int leastLetter);

// The marks of `ink` (inkOf's, covering `where` of the page's pixels at
// `scale`) outside the lines `sure` (in page pixels) and a margin of each
// one's height around it (the ends of its letters and the marks that hang
// past its box are its own). With the rule's `mostRowHeights`, a sure line
// that fails holdsOneRow on the marks of `ink` leaves its ink unexplained.
std::vector<InkMark> unexplainedMarks(const cv::Mat& ink, const cv::Rect& where, double scale,
                                      const std::vector<const TextQuad*>& sure, const MarkRule& rule);

// The part of the page (at `scale`, in its pixels) whose ink a line `sure`
// explains: its box and the margin around it.
cv::Rect explainedBounds(const TextQuad& sure, double scale);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_INK_MARKS_H_
