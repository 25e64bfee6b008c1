#include "recognition/neural/depthwise.h"

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "recognition/neural/convolution_layers.h"
#include "recognition/neural/own_layer.h"
#include "recognition/neural/vector_units.h"

namespace brindlow {

namespace {

// The plain scalar reference: one channel. Each kernel tap adds a weighted
// run of an input row to the output row.
void referenceChannel(const ConvolutionShape& s, const float* input, const float* kernel, float bias,
                      float* output) {
  const int outHeight = s.outputHeight();
  const int outWidth = s.outputWidth();
  for (int oy = 0; oy < outHeight; ++oy) {
    float* out = output + static_cast<size_t>(oy) * outWidth;
    std::fill(out, out + outWidth, bias);
    for (int ky = 0; ky < s.kernelHeight; ++ky) {
      const int iy = oy * s.strideY - s.padY + ky;
      if (iy < 0 || iy >= s.height) continue;
      const float* row = input + static_cast<size_t>(iy) * s.width;
      for (int kx = 0; kx < s.kernelWidth; ++kx) {
        const float weight = kernel[ky * s.kernelWidth + kx];
        for (int ox = 0; ox < outWidth; ++ox) {
          const int ix = ox * s.strideX - s.padX + kx;
          if (ix >= 0 && ix < s.width) out[ox] += weight * row[ix];
        }
      }
    }
  }
}

void referenceAll(const ConvolutionShape& s, const float* input, const float* weights, const float* bias,
                  float* output) {
  const size_t inPlane = static_cast<size_t>(s.height) * s.width;
  const size_t outPlane = static_cast<size_t>(s.outputHeight()) * s.outputWidth();
  const size_t taps = static_cast<size_t>(s.kernelHeight) * s.kernelWidth;
  for (int c = 0; c < s.channels; ++c) {
    referenceChannel(s, input + c * inPlane, weights + c * taps, bias[c], output + c * outPlane);
  }
}

// The vector kernel, on the NCHW layout the neighbouring layers use (a
// channel-blocked NCHWc layout would need two passes to convert there and
// back). Per channel, the plane is copied once with its zeros around it
// (no edge tests in the inner loop) and, for a step of 2 across, split
// into its even and odd columns, so that every tap reads a contiguous run.
// Outputs are computed kRows rows by kColumns vectors at a time, all the
// sums in registers: each input vector loaded serves every output row it
// is under (2.5 multiply-adds a load at 4 rows of a 5 x 5 kernel), and 8
// independent sums cover the latency of the fused multiply-add units. The
// outputs of whole blocks go straight into the output plane.
typedef float Lane4 __attribute__((vector_size(16)));
typedef float Lane8 __attribute__((vector_size(32)));
typedef float Lane16 __attribute__((vector_size(64)));

template <typename Lane>
constexpr int kLaneFloats = sizeof(Lane) / sizeof(float);
constexpr int kColumns = 2;

// Vectors are handed by reference: the three builds pass them by value in
// different registers.
template <typename Lane>
inline __attribute__((always_inline)) void loadLane(const float* p, Lane& v) {
  std::memcpy(&v, p, sizeof v);
}

// Pins a loaded vector to a register: GCC otherwise folds a load of it
// into each multiply-add that uses it. Clang (the fuzzing build, which
// does not run these kernels) refuses a register operand wider than its
// default target's and goes without.
template <typename Lane>
inline __attribute__((always_inline)) void holdInRegister(Lane& v) {
#if !defined(__clang__)
  asm("" : "+v"(v));
#else
  (void)v;
#endif
}

// The scratch plane of one channel: the padded input split by column
// phase, rounded up to whole blocks.
struct ChannelScratch {
  std::vector<float> input;
};

template <typename Lane, int K, int StrideY, int StrideX, int Rows>
inline __attribute__((always_inline)) void vectorChannel(const ConvolutionShape& s, const float* input,
                                                         const float* kernel, float bias, float* output,
                                                         ChannelScratch& scratch) {
  constexpr int lane = kLaneFloats<Lane>;
  constexpr int block = lane * kColumns;
  const int outHeight = s.outputHeight(), outWidth = s.outputWidth();
  const int blocksDown = (outHeight + Rows - 1) / Rows, blocksAcross = (outWidth + block - 1) / block;
  // Input: rows of the padded plane, each phase `pitch` long; phase p holds
  // padded columns p, p + StrideX, ...
  const int rows = (blocksDown * Rows - 1) * StrideY + K;
  const int pitch = blocksAcross * block + (K - 1) / StrideX + 1;
  const size_t phasePlane = static_cast<size_t>(rows) * pitch;
  // The zeros around the plane are never written: cleared for the first
  // channel, they stay for every other.
  if (scratch.input.size() != phasePlane * StrideX) scratch.input.assign(phasePlane * StrideX, 0.0f);
  for (int y = 0; y < s.height && y + s.padY < rows; ++y) {
    const float* from = input + static_cast<size_t>(y) * s.width;
    float* to = scratch.input.data() + static_cast<size_t>(y + s.padY) * pitch;
    if (StrideX == 1) {
      std::memcpy(to + s.padX, from, std::min(s.width, pitch - s.padX) * sizeof(float));
    } else {
      // Padded column px goes to phase px % 2, place px / 2.
      for (int p = 0; p < 2; ++p) {
        float* phase = to + p * phasePlane;
        // The first input column of this phase: the first x with (x + padX) % 2 == p.
        for (int x = (p - s.padX % 2 + 2) % 2, column = (x + s.padX) / 2; x < s.width && column < pitch;
             x += 2, ++column) {
          phase[column] = from[x];
        }
      }
    }
  }
  const float* padded = scratch.input.data();
  alignas(sizeof(Lane)) Lane weights[K * K];
  for (int i = 0; i < K * K; ++i) weights[i] = Lane{} + kernel[i];
  for (int by = 0; by < blocksDown; ++by) {
    const int oy0 = by * Rows;
    for (int bx = 0; bx < blocksAcross; ++bx) {
      const int ox0 = bx * block;
      Lane sums[Rows][kColumns];
      for (int j = 0; j < Rows; ++j) {
        for (int c = 0; c < kColumns; ++c) sums[j][c] = Lane{} + bias;
      }
      // Input rows oy0 * StrideY + r, for r over those the block's rows read.
#pragma GCC unroll 16
      for (int r = 0; r < (Rows - 1) * StrideY + K; ++r) {
        const float* row = padded + static_cast<size_t>(oy0 * StrideY + r) * pitch + ox0;
        // The weights are read from memory for each input row (the pointer
        // hidden from the compiler), each an aligned operand of its
        // multiply-add, so that the loaded input vectors stay in registers
        // for every output row they serve: held in registers, the 25
        // weights left no room for them, and each multiply-add loaded its
        // input again, most often across two cache lines.
        const Lane* weight = weights;
        asm("" : "+r"(weight));
#pragma GCC unroll 8
        for (int kx = 0; kx < K; ++kx) {
          const float* at = row + (kx % StrideX) * phasePlane + kx / StrideX;
          Lane v[kColumns];
          for (int c = 0; c < kColumns; ++c) {
            loadLane(at + c * lane, v[c]);
            holdInRegister(v[c]);
          }
#pragma GCC unroll 8
          for (int j = 0; j < Rows; ++j) {
            const int ky = r - j * StrideY;
            if (ky < 0 || ky >= K) continue;
            for (int c = 0; c < kColumns; ++c) sums[j][c] += weight[ky * K + kx] * v[c];
          }
        }
      }
      // Straight into the output, but for the rows and columns past its end.
      const int height = std::min(Rows, outHeight - oy0), width = std::min(block, outWidth - ox0);
      for (int j = 0; j < height; ++j) {
        float* to = output + static_cast<size_t>(oy0 + j) * outWidth + ox0;
        if (width == block) {
          for (int c = 0; c < kColumns; ++c) std::memcpy(to + c * lane, &sums[j][c], sizeof(Lane));
        } else {
          float values[block];
          for (int c = 0; c < kColumns; ++c) std::memcpy(values + c * lane, &sums[j][c], sizeof(Lane));
          std::memcpy(to, values, width * sizeof(float));
        }
      }
    }
  }
}

template <typename Lane, int K, int StrideY, int StrideX>
inline __attribute__((always_inline)) void vectorAll(const ConvolutionShape& s, const float* input,
                                                     const float* weights, const float* bias, float* output) {
  // Blocks of three or four rows, whichever computes fewer rows past the
  // last: the sums and the loaded vectors stay in the registers.
  const int outHeight = s.outputHeight();
  const bool four = (outHeight + 3) / 4 * 4 <= (outHeight + 2) / 3 * 3;
  const size_t inPlane = static_cast<size_t>(s.height) * s.width;
  const size_t outPlane = static_cast<size_t>(outHeight) * s.outputWidth();
  ChannelScratch scratch;
  for (int c = 0; c < s.channels; ++c) {
    const float* kernel = weights + static_cast<size_t>(c) * K * K;
    if (four) {
      vectorChannel<Lane, K, StrideY, StrideX, 4>(s, input + c * inPlane, kernel, bias[c], output + c * outPlane, scratch);
    } else {
      vectorChannel<Lane, K, StrideY, StrideX, 3>(s, input + c * inPlane, kernel, bias[c], output + c * outPlane, scratch);
    }
  }
}

// The shapes the vector kernel is built for: square kernels of 3, 5 and 7
// with steps of 1 or 2 either way; false for any other.
template <typename Lane>
inline __attribute__((always_inline)) bool vectorAny(const ConvolutionShape& s, const float* input,
                                                     const float* weights, const float* bias, float* output) {
  if (s.kernelHeight != s.kernelWidth || s.strideY > 2 || s.strideX > 2) return false;
  const int step = (s.strideY - 1) * 2 + (s.strideX - 1);
#define BRINDLOW_DEPTHWISE_CASE(k)                                                  \
  case k * 4 + 0: vectorAll<Lane, k, 1, 1>(s, input, weights, bias, output); break; \
  case k * 4 + 1: vectorAll<Lane, k, 1, 2>(s, input, weights, bias, output); break; \
  case k * 4 + 2: vectorAll<Lane, k, 2, 1>(s, input, weights, bias, output); break; \
  case k * 4 + 3: vectorAll<Lane, k, 2, 2>(s, input, weights, bias, output); break;
  switch (s.kernelHeight * 4 + step) {
    BRINDLOW_DEPTHWISE_CASE(3)
    BRINDLOW_DEPTHWISE_CASE(5)
    BRINDLOW_DEPTHWISE_CASE(7)
    default:
      return false;
  }
#undef BRINDLOW_DEPTHWISE_CASE
  return true;
}

// Built three times: for the AVX-512 units, for AVX2 with fused
// multiply-add, and for any x86-64 machine (SSE); the first this machine
// has is taken.
__attribute__((target("avx512f"))) bool convolveWidest(const ConvolutionShape& s, const float* input,
                                                       const float* weights, const float* bias, float* output) {
  return vectorAny<Lane16>(s, input, weights, bias, output);
}

__attribute__((target("avx2,fma"))) bool convolveWide(const ConvolutionShape& s, const float* input,
                                                      const float* weights, const float* bias, float* output) {
  return vectorAny<Lane8>(s, input, weights, bias, output);
}

bool convolvePlain(const ConvolutionShape& s, const float* input, const float* weights, const float* bias,
                   float* output) {
  return vectorAny<Lane4>(s, input, weights, bias, output);
}

// Constants weights (channels x 1 x kernel height x kernel width) and bias.
struct Depthwise {
  static constexpr const char* kName = "depthwise convolution";
  ConvolutionShape shape;
  cv::Mat weights, bias;

  Depthwise(const cv::dnn::LayerParams& params, const Tensors& blobs) {
    readStepsAndZeros(params, kName, shape);
    if (blobs.size() != 2 || blobs[0].dims != 4 || blobs[0].size[1] != 1) {
      CV_Error(cv::Error::StsBadArg, "depthwise convolution: weights of another shape");
    }
    shape.channels = blobs[0].size[0];
    shape.kernelHeight = blobs[0].size[2];
    shape.kernelWidth = blobs[0].size[3];
    if (blobs[1].total() != static_cast<size_t>(shape.channels) || blobs[0].type() != CV_32F ||
        blobs[1].type() != CV_32F) {
      CV_Error(cv::Error::StsBadArg, "depthwise convolution: weights and bias disagree");
    }
    weights = blobs[0];
    bias = blobs[1];
  }

  bool shapes(const Shapes& inputs, Shapes& outputs, Shapes&) const {
    convolutionShapes(shape, shape.channels, inputs, kName, outputs);
    return false;
  }

  void run(const Tensors& inputs, Tensors& outputs, Tensors&) const {
    const cv::Mat& in = inputs[0];
    ConvolutionShape s = shape;
    s.height = in.size[2];
    s.width = in.size[3];
    const size_t inImage = static_cast<size_t>(s.channels) * s.height * s.width;
    const size_t outImage = static_cast<size_t>(s.channels) * s.outputHeight() * s.outputWidth();
    for (int n = 0; n < in.size[0]; ++n) {
      depthwiseConvolve(s, in.ptr<float>() + n * inImage, weights.ptr<float>(), bias.ptr<float>(),
                        outputs[0].ptr<float>() + n * outImage);
    }
  }
};

}  // namespace

void depthwiseConvolveWith(VectorUnits units, const ConvolutionShape& shape, const float* input,
                           const float* weights, const float* bias, float* output) {
  if (shape.outputHeight() < 1 || shape.outputWidth() < 1) return;
  bool done = false;
  switch (units) {
    case VectorUnits::widest:
      done = convolveWidest(shape, input, weights, bias, output);
      break;
    case VectorUnits::wide:
      done = convolveWide(shape, input, weights, bias, output);
      break;
    case VectorUnits::plain:
      done = convolvePlain(shape, input, weights, bias, output);
      break;
  }
  if (!done) referenceAll(shape, input, weights, bias, output);
}

void depthwiseConvolve(const ConvolutionShape& shape, const float* input, const float* weights,
                       const float* bias, float* output) {
  static const VectorUnits units = vectorUnits();
  depthwiseConvolveWith(units, shape, input, weights, bias, output);
}

void depthwiseReference(const ConvolutionShape& shape, const float* input, const float* weights,
                        const float* bias, float* output) {
  if (shape.outputHeight() < 1 || shape.outputWidth() < 1) return;
  referenceAll(shape, input, weights, bias, output);
}

cv::Ptr<cv::dnn::Layer> makeDepthwiseLayer(cv::dnn::LayerParams& params) { return makeOwnLayer<Depthwise>(params); }

}  // namespace brindlow
