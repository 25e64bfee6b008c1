// The softmax of the recogniser's attention (over the last axis of 8 heads
// x 160 x 160 at a line of 1280), as a layer of our own: OpenCV 4.6's took
// 1.3 ms for each of the two, a twelfth of the recogniser's time, walking
// the axis one value at a time. The values are OpenCV's to the last bit:
// the same steps in the same order, and OpenCV's exponential.
#ifndef BRINDLOW_RECOGNITION_NEURAL_SOFTMAX_H_
#define BRINDLOW_RECOGNITION_NEURAL_SOFTMAX_H_

namespace brindlow {

// The softmax along the middle axis of `input` (outer x channels x inner
// floats) into `output`, which may be `input`: each value less the largest
// along the axis, cv::exp of the whole tensor, each then divided by the sum
// along the axis, added in order.
void softmax(int outer, int channels, int inner, const float* input, float* output);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_SOFTMAX_H_
