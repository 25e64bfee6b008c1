/*
 * Orders regions by their vertical centres, and by left edge when the centres fall within one row
 * band. The tolerance is bound into the comparison given to the merge sort, so one sort uses one
 * band throughout.
 */
#include "recognition/layout/reading_order.h"

#include <cmath>

namespace brindlow {
namespace {

double midY(const Rect& r) { return r.y + r.height / 2; }

// The smaller x edge, also for a rectangle given with a negative width.
double minX(const Rect& r) { return r.width < 0 ? r.x + r.width : r.x; }

}  // namespace

double rowTolerance(bool asLines) { return asLines ? 0.015 : 0.25; }

bool readingOrderPrecedes(const TextObservation& a, const TextObservation& b, double tolerance) {
  const double ya = midY(a.boundingBox);
  const double yb = midY(b.boundingBox);
  const double dy = std::fabs(ya - yb);
  // A larger y is higher on the page. Centres 0.90 and 0.70 are ordered by height at tolerance
  // 0.015, but by left edge at 0.25.
  if (dy > tolerance) return ya > yb;
  return minX(a.boundingBox) < minX(b.boundingBox);
}

void sortReadingOrder(std::vector<TextObservation>& observations, double tolerance) {
  mergeSortStable(observations, [tolerance](const TextObservation& a, const TextObservation& b) {
    return readingOrderPrecedes(a, b, tolerance);
  });
}

}  // namespace brindlow
