// The learned models of the line path: a text detector that finds the lines
// of an image, a line recogniser, and a classifier that tells a line upright
// from one upside down (PP-OCRv4 detection and recognition, PP-OCR v2.0
// direction classification, as ONNX files), run on OpenCV's dnn module.
// Loaded once per worker; each net runs on the calling thread alone.
#ifndef BRINDLOW_RECOGNITION_NEURAL_MODELS_H_
#define BRINDLOW_RECOGNITION_NEURAL_MODELS_H_

#include <opencv2/dnn.hpp>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "recognition/neural/onnx_rewrite.h"

namespace brindlow {

// The files the models are loaded from, in the models folder.
extern const char* const kDetectorFile;
extern const char* const kRecognizerFile;
extern const char* const kClassifierFile;
extern const char* const kCharactersFile;

// The direction classifier's input: a strip 48 pixels high, 192 wide.
constexpr int kClassifierHeight = 48;
constexpr int kClassifierWidth = 192;

// The recognition nets kept: at most kRecognizersKept, of at most
// kRecognizerWidthsKept summed input width.
constexpr size_t kRecognizersKept = 3;
constexpr int kRecognizerWidthsKept = 2560;

struct NeuralModels {
  // The detector's graph, ready for OpenCV. A detection net that has run at
  // one input size returns zeros at every other from then on, so a net is
  // built for each size; the last one is kept for the images to come (a
  // folder of screenshots or scans has one size). Its buffers for a page
  // take some 150 MB, so no second one is kept.
  std::string detectorGraph;
  cv::dnn::Net detector;
  cv::Size detectorSize;
  // The recogniser's graph, parsed and rewritten, and the nets of the width
  // buckets used last, newest first: each holds its own weights and buffers
  // (20 MB at 320 wide to 90 MB at 3200), so only a few are kept.
  ParsedModel recognizerGraph;
  std::list<std::pair<int, cv::dnn::Net>> recognizers;
  cv::dnn::Net classifier;
  // The recogniser's classes: 0 is the CTC blank, then the characters of the
  // list, then the space. Its nets give the scores of the classes before
  // the bias and the softmax of the model's last two steps, which the
  // decoding adds.
  std::vector<std::string> characters;
  std::vector<float> scoreBias;
};

// Whether an OpenCV error is memory that ran out (an allocation that
// failed), when a net was built or run too. Such an error is never
// swallowed here: it is the page's, whose image is read again alone.
bool isOutOfMemory(const cv::Exception& error);

// Turns OpenCV's messages off; call once before the first load.
void quietNeural();

// A model file that cannot be loaded: its path and why ("" when all load).
struct ModelFault {
  std::string path;
  std::string reason;
};

// Loads the models from `folder` (with a trailing '/'). False when a file is
// missing, no regular file, unreadable or not the model it should be (not
// an ONNX graph with an image input and the output of that model, a
// constant shorter or longer than its shape and type take, a graph OpenCV
// cannot build, a character list of another length), with `fault` set;
// nothing of a file is handed to OpenCV before its constants are checked.
// Makes OpenCV run on the calling thread alone.
bool loadNeuralModels(NeuralModels& models, const std::string& folder, ModelFault& fault);

// The first of the model files in `folder` that is not byte for byte the one
// the tool was built with (by its SHA-256), or that is missing, no regular
// file (never opened then) or unreadable; an empty path when all are the
// tool's own. Reads each file once and parses nothing: cheap enough for the
// parent to check before any worker starts.
ModelFault changedModelFile(const std::string& folder);

// What the models are, for "--version".
extern const char* const kModelsDescription;

// The detection net for a w x h input, built when it is not among the kept.
cv::dnn::Net& detectorFor(NeuralModels& models, int width, int height);

// The recognition net for inputs `width` wide, built on first use; null when
// the graph cannot be built for it.
cv::dnn::Net* recognizerFor(NeuralModels& models, int width);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_MODELS_H_
