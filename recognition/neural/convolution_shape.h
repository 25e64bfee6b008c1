// The shape of a convolution of our own layers (the depthwise one and the
// one on the matrix product): the kernel's size comes from the weights, the
// zeros added and the steps from the graph attributes kPadY, kPadX,
// kStrideY and kStrideX (passes/own_operators.h).
#ifndef BRINDLOW_RECOGNITION_NEURAL_CONVOLUTION_SHAPE_H_
#define BRINDLOW_RECOGNITION_NEURAL_CONVOLUTION_SHAPE_H_

namespace brindlow {

struct ConvolutionShape {
  int channels = 0;  // of the input
  int height = 0;
  int width = 0;
  int kernelHeight = 1;
  int kernelWidth = 1;
  int padY = 0;
  int padX = 0;
  int strideY = 1;
  int strideX = 1;
  int outputHeight() const { return (height + 2 * padY - kernelHeight) / strideY + 1; }
  int outputWidth() const { return (width + 2 * padX - kernelWidth) / strideX + 1; }
  // The output's size for an input of inputHeight x inputWidth. The graph
  // reader asks with sizes it does not know yet (0 or less); those are
  // passed on as they are. False when the input is smaller than the kernel.
  bool outputSizeFor(int inputHeight, int inputWidth, int& outHeight, int& outWidth) const {
    ConvolutionShape s = *this;
    s.height = inputHeight;
    s.width = inputWidth;
    outHeight = inputHeight > 0 ? s.outputHeight() : inputHeight;
    outWidth = inputWidth > 0 ? s.outputWidth() : inputWidth;
    return !(inputHeight > 0 && outHeight < 1) && !(inputWidth > 0 && outWidth < 1);
  }
  // A 1 x 1 kernel in steps of 1: the input is the product's right operand.
  bool plain() const {
    return kernelHeight == 1 && kernelWidth == 1 && padY == 0 && padX == 0 && strideY == 1 && strideX == 1;
  }
};

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_CONVOLUTION_SHAPE_H_
