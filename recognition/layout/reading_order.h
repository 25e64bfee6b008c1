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

// Row band as a fraction of the image height: 0.015 when `asLines`, else 0.25.
double rowTolerance(bool asLines);

// True when a is read before b. Regions whose vertical centres lie at most
// `tolerance` (the row band, from rowTolerance) apart count as one row and go
// left to right; otherwise the higher one comes first.
//
// Not a strict weak ordering (sharing a row is not transitive), so it must
// only be used with mergeSortStable, never with std::sort or std::stable_sort.
bool readingOrderPrecedes(const TextObservation& a, const TextObservation& b, double tolerance);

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
void sortReadingOrder(std::vector<TextObservation>& observations, double tolerance);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_READING_ORDER_H_
