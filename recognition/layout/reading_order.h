// Reading order of recognised regions: top to bottom, left to right within a
// row band.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_READING_ORDER_H_
#define BRINDLOW_RECOGNITION_LAYOUT_READING_ORDER_H_

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "recognition/layout/page.h"

namespace brindlow {

// How far apart two regions' vertical centres may lie and still count as one
// row: at most `ofImage` of the image height, and, when `ofLine` is above 0
// and both regions have a height, at most `ofLine` times the taller one's.
struct RowBand {
  double ofImage = 0;
  double ofLine = 0;
};

// The row band of a mode. With `asLines`, 0.015 of the image height and half
// the taller line's height: the image's share alone is wider than the line
// pitch of fine print at high resolution (10 pt at 300 dpi is about 50 px a
// line on a 3508 px page, whose 0.015 is 53 px), and would join neighbouring
// lines into one row. Within half the taller line's height the shorter
// line's middle lies inside the taller line's box: words of one row do that,
// even a large one on the same baseline as small ones, and neighbouring
// lines of a column, whose boxes barely overlap, do not. Otherwise 0.25 of
// the image height alone: a heading and a line within a quarter of the page
// count as one row.
RowBand rowBand(bool asLines);

// True when a is read before b. Regions whose vertical centres lie within
// the row band count as one row and go left to right; otherwise the higher
// one comes first.
//
// Not a strict weak ordering (sharing a row is not transitive), so it must
// only be used with mergeSortStable, never with std::sort or std::stable_sort.
bool readingOrderPrecedes(const TextObservation& a, const TextObservation& b, const RowBand& band);

// Stable bottom-up merge sort. Stays in bounds, finishes and keeps a
// permutation of the input whatever `less` answers; items that compare false
// both ways keep their input order.
template <typename T, typename Less>
void mergeSortStable(std::vector<T>& items, Less less) {
  const size_t n = items.size();
  if (n < 2) return;
  std::vector<T> scratch(n);
  std::vector<T>* from = &items;
  std::vector<T>* to = &scratch;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        // Take from the right run only when it strictly precedes: stability.
        if (less((*from)[j], (*from)[i])) {
          (*to)[k++] = std::move((*from)[j++]);
        } else {
          (*to)[k++] = std::move((*from)[i++]);
        }
      }
      while (i < mid) (*to)[k++] = std::move((*from)[i++]);
      while (j < hi) (*to)[k++] = std::move((*from)[j++]);
    }
    std::swap(from, to);
  }
  if (from != &items) items = std::move(*from);
}

// Sorts observations into reading order with readingOrderPrecedes.
void sortReadingOrder(std::vector<TextObservation>& observations, const RowBand& band);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_READING_ORDER_H_
