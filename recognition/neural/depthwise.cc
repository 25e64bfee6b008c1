#include "recognition/neural/depthwise.h"

#include <opencv2/dnn.hpp>
#include <opencv2/dnn/layer.details.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

#include "recognition/neural/vector_units.h"

namespace brindlow {

const char* const kDepthwiseOperator = "BrindlowDepthwise";

namespace {

// One channel. Each kernel tap adds a weighted run of an input row to the
// output row: along a row of the usual step of 1 that is one contiguous
// multiply-add the compiler turns into vector instructions.
inline __attribute__((always_inline)) void convolveChannel(const ConvolutionShape& s, const float* input,
                                                           const float* kernel, float bias, float* output) {
  const int outHeight = s.outputHeight();
  const int outWidth = s.outputWidth();
  for (int oy = 0; oy < outHeight; ++oy) {
    float* __restrict out = output + static_cast<size_t>(oy) * outWidth;
    std::fill(out, out + outWidth, bias);
    for (int ky = 0; ky < s.kernelHeight; ++ky) {
      const int iy = oy * s.strideY - s.padY + ky;
      if (iy < 0 || iy >= s.height) continue;
      const float* __restrict row = input + static_cast<size_t>(iy) * s.width;
      for (int kx = 0; kx < s.kernelWidth; ++kx) {
        const float weight = kernel[ky * s.kernelWidth + kx];
        const int shift = kx - s.padX;
        if (s.strideX == 1) {
          // The outputs whose input x + shift lies inside the row.
          const int first = std::max(0, -shift);
          const int last = std::min(outWidth, s.width - shift);
          for (int ox = first; ox < last; ++ox) out[ox] += weight * row[ox + shift];
        } else {
          for (int ox = 0; ox < outWidth; ++ox) {
            const int ix = ox * s.strideX + shift;
            if (ix >= 0 && ix < s.width) out[ox] += weight * row[ix];
          }
        }
      }
    }
  }
}

inline __attribute__((always_inline)) void convolveAll(const ConvolutionShape& s, const float* input,
                                                       const float* weights, const float* bias, float* output) {
  const size_t inPlane = static_cast<size_t>(s.height) * s.width;
  const size_t outPlane = static_cast<size_t>(s.outputHeight()) * s.outputWidth();
  const size_t taps = static_cast<size_t>(s.kernelHeight) * s.kernelWidth;
  for (int c = 0; c < s.channels; ++c) {
    convolveChannel(s, input + c * inPlane, weights + c * taps, bias[c], output + c * outPlane);
  }
}

// The same code built for the vector units of most machines of the last
// decade, and for any x86-64 machine; the first is taken where it runs.
__attribute__((target("avx2,fma"))) void convolveWide(const ConvolutionShape& s, const float* input,
                                                      const float* weights, const float* bias, float* output) {
  convolveAll(s, input, weights, bias, output);
}

void convolvePlain(const ConvolutionShape& s, const float* input, const float* weights, const float* bias,
                   float* output) {
  convolveAll(s, input, weights, bias, output);
}

class DepthwiseLayer : public cv::dnn::Layer {
 public:
  explicit DepthwiseLayer(const cv::dnn::LayerParams& params) : Layer(params) {
    shape_.padY = params.get<int>(kPadY, 0);
    shape_.padX = params.get<int>(kPadX, 0);
    shape_.strideY = params.get<int>(kStrideY, 1);
    shape_.strideX = params.get<int>(kStrideX, 1);
    if (blobs.size() != 2 || blobs[0].dims != 4 || blobs[0].size[1] != 1 || shape_.padY < 0 || shape_.padX < 0 ||
        shape_.strideY < 1 || shape_.strideX < 1) {
      CV_Error(cv::Error::StsBadArg, "depthwise convolution: bad parameters");
    }
    shape_.channels = blobs[0].size[0];
    shape_.kernelHeight = blobs[0].size[2];
    shape_.kernelWidth = blobs[0].size[3];
    if (blobs[1].total() != static_cast<size_t>(shape_.channels) || blobs[0].type() != CV_32F ||
        blobs[1].type() != CV_32F) {
      CV_Error(cv::Error::StsBadArg, "depthwise convolution: weights and bias disagree");
    }
  }

  static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) {
    return cv::makePtr<DepthwiseLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, const int, std::vector<cv::dnn::MatShape>& outputs,
                       std::vector<cv::dnn::MatShape>&) const override {
    if (inputs.size() != 1 || inputs[0].size() != 4 || inputs[0][1] != shape_.channels) {
      CV_Error(cv::Error::StsBadSize, "depthwise convolution: input of another shape");
    }
    int height = 0, width = 0;
    if (!shape_.outputSizeFor(inputs[0][2], inputs[0][3], height, width)) {
      CV_Error(cv::Error::StsBadSize, "depthwise convolution: input smaller than the kernel");
    }
    outputs.assign(1, cv::dnn::MatShape{inputs[0][0], shape_.channels, height, width});
    return false;
  }

  void forward(cv::InputArrayOfArrays inputsArray, cv::OutputArrayOfArrays outputsArray,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> inputs, outputs;
    inputsArray.getMatVector(inputs);
    outputsArray.getMatVector(outputs);
    const cv::Mat& in = inputs[0];
    cv::Mat& out = outputs[0];
    if (in.type() != CV_32F || out.type() != CV_32F) {
      CV_Error(cv::Error::StsUnsupportedFormat, "depthwise convolution: floats only");
    }
    ConvolutionShape s = shape_;
    s.height = in.size[2];
    s.width = in.size[3];
    const size_t inImage = static_cast<size_t>(s.channels) * s.height * s.width;
    const size_t outImage = static_cast<size_t>(s.channels) * s.outputHeight() * s.outputWidth();
    for (int n = 0; n < in.size[0]; ++n) {
      depthwiseConvolve(s, in.ptr<float>() + n * inImage, blobs[0].ptr<float>(), blobs[1].ptr<float>(),
                        out.ptr<float>() + n * outImage);
    }
  }

 private:
  ConvolutionShape shape_;
};

}  // namespace

void depthwiseConvolve(const ConvolutionShape& shape, const float* input, const float* weights,
                       const float* bias, float* output) {
  static const bool wide = hasWideVectorUnits();
  if (wide) {
    convolveWide(shape, input, weights, bias, output);
  } else {
    convolvePlain(shape, input, weights, bias, output);
  }
}

void registerDepthwiseLayer() {
  static std::once_flag once;
  std::call_once(once, [] { cv::dnn::LayerFactory::registerLayer(kDepthwiseOperator, DepthwiseLayer::create); });
}

}  // namespace brindlow
