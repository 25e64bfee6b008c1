#include "recognition/neural/convolution.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "recognition/neural/lanes.h"
#include "recognition/neural/vector_units.h"

namespace brindlow {
namespace {

using lanes::activate;
using lanes::kLaneFloats;
using lanes::Lane16;
using lanes::Lane4;
using lanes::Lane8;
using lanes::loadLane;

// A band of output rows reads its input from `phases` copies of the padded
// input, one for each phase (ry, rx) of the steps (sY x sX of them): copy
// (ry, rx), channel c, row Y, column X holds padded row sY * (y0 + Y) + ry,
// column sX * X + rx of the band whose first output row is y0. Output
// position (y, x) of the band is flattened to q = y * pitch + x, and then
// kernel tap (c, ky, kx) reads copy (ky % sY, kx % sX), channel c, at
// q + (ky / sY) * pitch + kx / sX: a contiguous run for every tap.
struct BandLayout {
  int bandRows = 0;  // output rows of a band (the last may have fewer)
  int pitch = 0;     // outputWidth + (kernelWidth - 1) / strideX
  int rows = 0;      // rows of each plane: bandRows + (kernelHeight - 1) / strideY
  size_t plane = 0;  // rows * pitch
  size_t phase = 0;  // channels * plane
  int phases = 0;
  size_t floats = 0;  // of the whole band, with room past the end for a tile's overrun
};

// The band's copy is to stay in the core's second-level cache beside the
// weights: about this many floats.
constexpr size_t kBandFloats = 96 * 1024;

BandLayout layoutFor(const ConvolutionShape& s, int tileFloats) {
  BandLayout l;
  l.phases = s.strideY * s.strideX;
  l.pitch = s.outputWidth() + (s.kernelWidth - 1) / s.strideX;
  const int extraRows = (s.kernelHeight - 1) / s.strideY;
  const size_t rowFloats = static_cast<size_t>(l.phases) * s.channels * l.pitch;
  const int fits = static_cast<int>(kBandFloats / std::max<size_t>(1, rowFloats)) - extraRows;
  l.bandRows = std::max(1, std::min(s.outputHeight(), fits));
  l.rows = l.bandRows + extraRows;
  l.plane = static_cast<size_t>(l.rows) * l.pitch;
  l.phase = static_cast<size_t>(s.channels) * l.plane;
  l.floats = l.phase * l.phases + l.pitch + tileFloats;
  return l;
}

// Where each row (c, ky, kx) of the im2col matrix starts in the band.
std::vector<size_t> tapOffsets(const ConvolutionShape& s, const BandLayout& l) {
  std::vector<size_t> offsets;
  offsets.reserve(static_cast<size_t>(s.channels) * s.kernelHeight * s.kernelWidth);
  for (int c = 0; c < s.channels; ++c) {
    for (int ky = 0; ky < s.kernelHeight; ++ky) {
      for (int kx = 0; kx < s.kernelWidth; ++kx) {
        const int phase = (ky % s.strideY) * s.strideX + kx % s.strideX;
        offsets.push_back(phase * l.phase + c * l.plane + static_cast<size_t>(ky / s.strideY) * l.pitch +
                          kx / s.strideX);
      }
    }
  }
  return offsets;
}

// Copies what the band from output row y0 reads into `band`, zeros outside
// the input. Inlined into each build.
inline __attribute__((always_inline)) void fillBand(const ConvolutionShape& s, const float* input, const BandLayout& l, int y0, float* band) {
  for (int ry = 0; ry < s.strideY; ++ry) {
    for (int rx = 0; rx < s.strideX; ++rx) {
      float* phase = band + static_cast<size_t>(ry * s.strideX + rx) * l.phase;
      // The columns X whose input column sX * X + rx - padX lies in the row.
      const int shift = rx - s.padX;
      const int first = std::min(l.pitch, std::max(0, (-shift + s.strideX - 1) / s.strideX));
      const int last = s.width - 1 - shift;
      const int end = last < 0 ? first : std::max(first, std::min(l.pitch, last / s.strideX + 1));
      for (int c = 0; c < s.channels; ++c) {
        const float* plane = input + static_cast<size_t>(c) * s.height * s.width;
        for (int y = 0; y < l.rows; ++y) {
          float* to = phase + c * l.plane + static_cast<size_t>(y) * l.pitch;
          const int iy = s.strideY * (y0 + y) + ry - s.padY;
          if (iy < 0 || iy >= s.height) {
            std::fill(to, to + l.pitch, 0.0f);
            continue;
          }
          const float* row = plane + static_cast<size_t>(iy) * s.width;
          std::fill(to, to + first, 0.0f);
          if (s.strideX == 1) {
            std::memcpy(to + first, row + first + shift, (end - first) * sizeof(float));
          } else {
            for (int x = first; x < end; ++x) to[x] = row[s.strideX * x + shift];
          }
          std::fill(to + end, to + l.pitch, 0.0f);
        }
      }
    }
  }
}

// One band: tiles of Vectors lanes of positions along one output row
// (those past its end computed and dropped), across every panel of Rows
// output channels. The sums are those of multiplyPacked: from zero, term k
// after term k - 1, then the bias, then the activation.
template <typename Lane, int Rows, int Vectors, Activation kind>
inline __attribute__((always_inline)) void convolveBand(const float* band, const size_t* offsets,
                                                        const PackedRows& w, const ProductFinish& finish,
                                                        int bandRows, int pitch, int outWidth, float* output,
                                                        size_t outPlane) {
  constexpr int lane = kLaneFloats<Lane>;
  constexpr int tile = Vectors * lane;
  const int depth = w.depth;
  const int panels = (w.rows + Rows - 1) / Rows;
  for (int y = 0; y < bandRows; ++y) {
    for (int x0 = 0; x0 < outWidth; x0 += tile) {
      const float* b = band + static_cast<size_t>(y) * pitch + x0;
      const int kept = std::min(tile, outWidth - x0);
      for (int p = 0; p < panels; ++p) {
        const float* a = w.panels.data() + static_cast<size_t>(p) * Rows * depth;
        Lane sums[Rows][Vectors];
        for (int r = 0; r < Rows; ++r) {
          for (int v = 0; v < Vectors; ++v) sums[r][v] = Lane{};
        }
        for (int k = 0; k < depth; ++k) {
          const float* at = b + offsets[k];
          Lane x[Vectors];
          for (int v = 0; v < Vectors; ++v) loadLane(at + v * lane, x[v]);
#pragma GCC unroll 16
          for (int r = 0; r < Rows; ++r) {
            const float weight = a[k * Rows + r];
            for (int v = 0; v < Vectors; ++v) sums[r][v] += weight * x[v];
          }
        }
        const int height = std::min(Rows, w.rows - p * Rows);
        for (int r = 0; r < height; ++r) {
          const int channel = p * Rows + r;
          const float rowBias = finish.rowBias ? finish.rowBias[channel] : 0.0f;
          float* to = output + channel * outPlane + static_cast<size_t>(y) * outWidth + x0;
          for (int v = 0; v < Vectors; ++v) {
            Lane sum = sums[r][v] + Lane{} + rowBias;
            activate<kind>(sum, finish);
            if ((v + 1) * lane <= kept) {
              std::memcpy(to + v * lane, &sum, sizeof sum);
            } else if (v * lane < kept) {
              float values[lane];
              std::memcpy(values, &sum, sizeof sum);
              std::memcpy(to + v * lane, values, (kept - v * lane) * sizeof(float));
            }
          }
        }
      }
    }
  }
}

template <typename Lane, int Rows, int Vectors, Activation kind>
inline __attribute__((always_inline)) void convolveAll(const ConvolutionShape& s, const float* input,
                                                       const PackedRows& w, const ProductFinish& finish,
                                                       float* output) {
  constexpr int tile = Vectors * kLaneFloats<Lane>;
  const BandLayout l = layoutFor(s, tile);
  const std::vector<size_t> offsets = tapOffsets(s, l);
  std::vector<float> band(l.floats, 0.0f);
  const int outHeight = s.outputHeight(), outWidth = s.outputWidth();
  const size_t outPlane = static_cast<size_t>(outHeight) * outWidth;
  for (int y0 = 0; y0 < outHeight; y0 += l.bandRows) {
    fillBand(s, input, l, y0, band.data());
    convolveBand<Lane, Rows, Vectors, kind>(band.data(), offsets.data(), w, finish, std::min(l.bandRows, outHeight - y0),
                                            l.pitch, outWidth, output + static_cast<size_t>(y0) * outWidth, outPlane);
  }
}

template <typename Lane, int Rows, int Vectors>
inline __attribute__((always_inline)) void convolveAny(const ConvolutionShape& s, const float* input,
                                                       const PackedRows& w, const ProductFinish& finish,
                                                       float* output) {
  switch (finish.activation) {
    case Activation::none:
      convolveAll<Lane, Rows, Vectors, Activation::none>(s, input, w, finish, output);
      break;
    case Activation::relu:
      convolveAll<Lane, Rows, Vectors, Activation::relu>(s, input, w, finish, output);
      break;
    case Activation::hardSwish:
      convolveAll<Lane, Rows, Vectors, Activation::hardSwish>(s, input, w, finish, output);
      break;
  }
}

// Built three times, the panels' rows those of packRows for each: 8 output
// channels by 3 vectors of AVX-512 (24 sums, 3 loads and 8 broadcasts for
// 24 multiply-adds), 6 by 2 of AVX2 with fused multiply-add, 6 by 2 of
// plain x86-64.
__attribute__((target("avx512f"))) void convolveWidest(const ConvolutionShape& s, const float* input,
                                                       const PackedRows& w, const ProductFinish& finish,
                                                       float* output) {
  convolveAny<Lane16, 8, 3>(s, input, w, finish, output);
}

__attribute__((target("avx2,fma"))) void convolveWide(const ConvolutionShape& s, const float* input,
                                                      const PackedRows& w, const ProductFinish& finish,
                                                      float* output) {
  convolveAny<Lane8, 6, 2>(s, input, w, finish, output);
}

void convolvePlain(const ConvolutionShape& s, const float* input, const PackedRows& w, const ProductFinish& finish,
                   float* output) {
  convolveAny<Lane4, 6, 2>(s, input, w, finish, output);
}

float finished(float x, const ProductFinish& finish) {
  switch (finish.activation) {
    case Activation::none:
      return x;
    case Activation::relu:
      return x > 0.0f ? x : 0.0f;
    case Activation::hardSwish:
      return finish.scale * x * std::min(std::max(x + 3.0f, 0.0f), 6.0f) / 6.0f + finish.shift;
  }
  return x;
}

}  // namespace

void convolvePacked(const ConvolutionShape& shape, const float* input, const PackedRows& weights,
                    const ProductFinish& finish, float* output) {
  if (weights.rows <= 0 || shape.outputHeight() < 1 || shape.outputWidth() < 1) return;
  switch (weights.units) {
    case VectorUnits::widest:
      convolveWidest(shape, input, weights, finish, output);
      break;
    case VectorUnits::wide:
      convolveWide(shape, input, weights, finish, output);
      break;
    case VectorUnits::plain:
      convolvePlain(shape, input, weights, finish, output);
      break;
  }
}

void convolveReference(const ConvolutionShape& s, int outputs, const float* input, const float* weights,
                       const ProductFinish& finish, float* output) {
  const int outHeight = s.outputHeight(), outWidth = s.outputWidth();
  const size_t taps = static_cast<size_t>(s.channels) * s.kernelHeight * s.kernelWidth;
  for (int o = 0; o < outputs; ++o) {
    for (int y = 0; y < outHeight; ++y) {
      for (int x = 0; x < outWidth; ++x) {
        float sum = 0.0f;
        const float* w = weights + o * taps;
        for (int c = 0; c < s.channels; ++c) {
          for (int ky = 0; ky < s.kernelHeight; ++ky) {
            for (int kx = 0; kx < s.kernelWidth; ++kx, ++w) {
              const int iy = y * s.strideY - s.padY + ky, ix = x * s.strideX - s.padX + kx;
              if (iy < 0 || iy >= s.height || ix < 0 || ix >= s.width) continue;
              sum += *w * input[(static_cast<size_t>(c) * s.height + iy) * s.width + ix];
            }
          }
        }
        const float bias = finish.rowBias ? finish.rowBias[o] : 0.0f;
        output[(static_cast<size_t>(o) * outHeight + y) * outWidth + x] = finished(sum + bias, finish);
      }
    }
  }
}

}  // namespace brindlow
