// How near the machine's peak the learned models' kernels run: this core's
// peak of fused multiply-adds (measured here with AVX-512, else AVX2), then,
// for the detector at 736 x 544 and the recogniser at 48 x 1280, each
// net's time and, per kind of layer, its share of the net's time, its
// multiply-adds and the rate it reaches as a fraction of that peak. Layer
// times are OpenCV's own per-layer timings over the runs; the multiply-adds
// are counted from each layer's weights and output shape (OpenCV's counts
// leave our own layers out).
//
// usage: build/kernels [RUNS]   (default 20 runs of each net, after one to warm up)
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/shape_utils.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "recognition/neural/models.h"

namespace {

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

typedef float Lane16 __attribute__((vector_size(64)));
typedef float Lane8 __attribute__((vector_size(32)));

// Independent chains of fused multiply-adds, enough of them to cover the
// units' latency: multiply-adds a second.
template <typename Lane>
inline __attribute__((always_inline)) double peakOf(long iterations) {
  constexpr int kChains = 16;
  constexpr int kLane = sizeof(Lane) / sizeof(float);
  Lane sums[kChains];
  for (int i = 0; i < kChains; ++i) sums[i] = Lane{} + 1.0f * i;
  Lane x = Lane{} + 0.999999f, y = Lane{} + 1e-7f;
  const double start = seconds();
  for (long n = 0; n < iterations; ++n) {
#pragma GCC unroll 16
    for (int i = 0; i < kChains; ++i) sums[i] = sums[i] * x + y;
    asm volatile("" : "+x"(x));
  }
  const double elapsed = seconds() - start;
  float total = 0;
  for (int i = 0; i < kChains; ++i) total += sums[i][0];
  if (total == 12345.0f) std::printf(" ");
  return static_cast<double>(iterations) * kChains * kLane / elapsed;
}

__attribute__((target("avx512f"))) double peakWidest() { return peakOf<Lane16>(200000000); }
__attribute__((target("avx2,fma"))) double peakWide() { return peakOf<Lane8>(200000000); }

// A layer's kind, as reported: our layers by kernel shape, OpenCV's by type.
std::string kindOf(const cv::Ptr<cv::dnn::Layer>& layer) {
  const std::string& type = layer->type;
  if ((type == "BrindlowConvolution" || type == "BrindlowDepthwise" || type == "Convolution") &&
      !layer->blobs.empty() && layer->blobs[0].dims == 4) {
    const cv::Mat& w = layer->blobs[0];
    std::string name = type == "BrindlowDepthwise" ? "depthwise" : type == "Convolution" ? "OpenCV conv" : "conv";
    if (type == "Convolution" && w.size[1] == 1) name = "OpenCV depthwise";
    return name + " " + std::to_string(w.size[2]) + "x" + std::to_string(w.size[3]);
  }
  return type;
}

// Multiply-adds of a layer for its output shape; 0 for those that do none
// worth counting.
double multiplyAddsOf(const cv::Ptr<cv::dnn::Layer>& layer, const std::vector<cv::dnn::MatShape>& in,
                      const std::vector<cv::dnn::MatShape>& out) {
  if (out.empty()) return 0;
  const double outputs = static_cast<double>(cv::dnn::total(out[0]));
  const std::string& type = layer->type;
  if (layer->blobs.empty()) {
    // A product of two tensors: each output sums the last axis of the first.
    if ((type == "InnerProduct" || type == "BrindlowBatchProduct") && !in.empty() && !in[0].empty()) {
      return outputs * in[0].back();
    }
    return 0;
  }
  const cv::Mat& w = layer->blobs[0];
  if (type == "BrindlowConvolution" || type == "Convolution" || type == "BrindlowDepthwise") {
    return outputs * static_cast<double>(w.total()) / w.size[0];
  }
  if (type == "BrindlowWeightProduct") return outputs * w.size[0];
  if (type == "BrindlowUpsample") return outputs * w.size[0];
  if (type == "InnerProduct") return outputs * static_cast<double>(w.total()) / w.size[0];
  return 0;
}

// A shape as "1x96x136x184".
std::string shapeText(const cv::dnn::MatShape& shape) {
  std::string text;
  for (size_t d = 0; d < shape.size(); ++d) text += (d ? "x" : "") + std::to_string(shape[d]);
  return text;
}

struct Kind {
  double seconds = 0;
  double multiplyAdds = 0;
  int layers = 0;
};

void measure(const char* title, cv::dnn::Net& net, const cv::dnn::MatShape& shape, int runs, double peak) {
  cv::Mat input(static_cast<int>(shape.size()), shape.data(), CV_32F);
  cv::randu(input, -1, 1);
  net.setInput(input);
  net.forward();  // buffers sized, the first run's costs paid
  std::vector<double> layerSeconds;
  std::vector<int> ids;
  double wall = 0;
  std::vector<double> totals;
  for (int r = 0; r < runs; ++r) {
    net.setInput(input);
    const double start = seconds();
    net.forward();
    wall += seconds() - start;
    std::vector<double> timings;
    net.getPerfProfile(timings);
    if (totals.empty()) totals.assign(timings.size(), 0);
    for (size_t i = 0; i < timings.size() && i < totals.size(); ++i) totals[i] += timings[i] / cv::getTickFrequency();
  }
  const std::vector<std::string> names = net.getLayerNames();
  std::map<std::string, Kind> kinds;
  double netAdds = 0;
  for (size_t i = 0; i < names.size() && i < totals.size(); ++i) {
    const int id = net.getLayerId(names[i]);
    cv::Ptr<cv::dnn::Layer> layer = net.getLayer(id);
    std::vector<cv::dnn::MatShape> in, out;
    net.getLayerShapes(shape, id, in, out);
    if (std::getenv("KERNELS_EACH") && multiplyAddsOf(layer, in, out) > 0 && !out.empty()) {
      std::string shapes;
      for (const cv::dnn::MatShape& each : in) shapes += shapeText(each) + " ";
      std::printf("  %-22s in %-28s out %-18s %7.3f ms %6.1f G/s\n", kindOf(layer).c_str(), shapes.c_str(),
                  shapeText(out[0]).c_str(), totals[i] / runs * 1e3,
                  multiplyAddsOf(layer, in, out) / (totals[i] / runs) / 1e9);
    }
    Kind& kind = kinds[kindOf(layer)];
    kind.seconds += totals[i] / runs;
    const double adds = multiplyAddsOf(layer, in, out);
    kind.multiplyAdds += adds;
    netAdds += adds;
    ++kind.layers;
  }
  const double perRun = wall / runs;
  std::printf("\n%s: %.2f ms a run, %.3f G multiply-adds, %.1f G/s, %.0f%% of peak\n", title, perRun * 1e3,
              netAdds / 1e9, netAdds / perRun / 1e9, 100 * netAdds / perRun / peak);
  std::printf("  %-22s %6s %9s %7s %9s %9s %7s\n", "kind", "layers", "ms", "share", "G m-adds", "G/s", "peak");
  for (const auto& [name, kind] : kinds) {
    if (kind.seconds < perRun * 0.005 && kind.multiplyAdds == 0) continue;
    const double rate = kind.seconds > 0 ? kind.multiplyAdds / kind.seconds : 0;
    std::printf("  %-22s %6d %9.3f %6.1f%% %9.3f %9.1f", name.c_str(), kind.layers, kind.seconds * 1e3,
                100 * kind.seconds / perRun, kind.multiplyAdds / 1e9, rate / 1e9);
    if (kind.multiplyAdds > 0) {
      std::printf(" %6.0f%%\n", 100 * rate / peak);
    } else {
      std::printf("       -\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  __builtin_cpu_init();
  double peak = 0;
  const char* units = "plain";
  if (__builtin_cpu_supports("avx512f")) {
    peak = peakWidest();
    units = "AVX-512";
  } else if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    peak = peakWide();
    units = "AVX2";
  }
  std::printf("peak of one core: %.1f G multiply-adds/s (%s fused multiply-add)\n", peak / 1e9, units);
  if (peak <= 0) peak = 1;
  brindlow::quietNeural();
  brindlow::NeuralModels models;
  brindlow::ModelFault failed;
  if (!brindlow::loadNeuralModels(models, BRINDLOW_BUILT_MODELS_DIR, failed)) {
    std::fprintf(stderr, "kernels: cannot load %s: %s\n", failed.path.c_str(), failed.reason.c_str());
    return 1;
  }
  measure("detector at 736 x 544", brindlow::detectorFor(models, 736, 544), {1, 3, 544, 736}, runs, peak);
  cv::dnn::Net* recognizer = brindlow::recognizerFor(models, 1280);
  if (!recognizer) return 1;
  measure("recogniser at 48 x 1280", *recognizer, {1, 3, 48, 1280}, runs, peak);
  measure("recogniser at 48 x 320", *recognizer, {1, 3, 48, 320}, runs, peak);
  return 0;
}
