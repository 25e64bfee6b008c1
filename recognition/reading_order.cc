/*
 * Puts text observations in reading order, top row first and left to right within a row, by a
 * pairwise rule given to a stable merge sort.
 */
#include "recognition/reading_order.h"

#include <cmath>

#include "recognition/mode.h"

namespace {

double midY(const Rect& r) { return r.y + r.height / 2; }

// The smaller x edge, also for a rectangle given with a negative width.
double minX(const Rect& r) { return r.width < 0 ? r.x + r.width : r.x; }

}  // namespace

double rowTolerance() { return asLines ? 0.015 : 0.25; }

bool readingOrderPrecedes(const TextObservation& a, const TextObservation& b) {
  const double ya = midY(a.boundingBox);
  const double yb = midY(b.boundingBox);
  const double dy = std::fabs(ya - yb);
  // y grows upwards here, so the larger middle comes first: 0.9 precedes 0.5 under either
  // tolerance.
  if (dy > rowTolerance()) return ya > yb;
  return minX(a.boundingBox) < minX(b.boundingBox);
}

void sortReadingOrder(std::vector<TextObservation>& observations) {
  mergeSortStable(observations, readingOrderPrecedes);
}
