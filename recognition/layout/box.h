// The two rectangles page recognition works with: pixels as the engine and
// the image see them, and fractions of the image as the reading order sorts.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_BOX_H_
#define BRINDLOW_RECOGNITION_LAYOUT_BOX_H_

namespace brindlow {

// A box in pixels, origin at the top-left corner, right and bottom exclusive.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A rectangle normalised to the image (0 to 1 on both axes), origin at the
// lower-left corner, y growing upwards.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_BOX_H_
