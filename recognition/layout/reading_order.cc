/*
 * Orders regions by vertical centre, where a larger y is higher on the page, and by left edge when
 * the centres fall within one row; the sort applies this comparison with the caller's band.
 */
#include "recognition/layout/reading_order.h"

#include <algorithm>
#include <cmath>

namespace brindlow {
namespace {

double midY(const Rect& r) { return r.y + r.height / 2; }

// The smaller x edge, also for a rectangle given with a negative width.
double minX(const Rect& r) { return r.width < 0 ? r.x + r.width : r.x; }

}  // namespace

RowBand rowBand(bool asLines) { return asLines ? RowBand{0.015, 0.5} : RowBand{0.25, 0}; }

bool readingOrderPrecedes(const TextObservation& a, const TextObservation& b, const RowBand& band) {
  const double ya = midY(a.boundingBox);
  const double yb = midY(b.boundingBox);
  const double dy = std::fabs(ya - yb);
  double tolerance = band.ofImage;
  const double ha = std::fabs(a.boundingBox.height), hb = std::fabs(b.boundingBox.height);
  // The smaller limit wins: with asLines, two 40 px lines on a 3508 px page get min(52.6, 20) = 20
  // px, so 50 px apart they are two rows.
  if (band.ofLine > 0 && ha > 0 && hb > 0) tolerance = std::min(tolerance, band.ofLine * std::max(ha, hb));
  if (dy > tolerance) return ya > yb;
  return minX(a.boundingBox) < minX(b.boundingBox);
}

void sortReadingOrder(std::vector<TextObservation>& observations, const RowBand& band) {
  mergeSortStable(observations, [band](const TextObservation& a, const TextObservation& b) {
    return readingOrderPrecedes(a, b, band);
  });
}

}  // namespace brindlow
