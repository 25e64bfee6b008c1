// The learned models of the line path: a text detector that finds the lines
// of an image, a line recogniser, and a classifier that tells a line upright
// from one upside down (PP-OCRv4 detection and recognition, PP-OCR v2.0
// direction classification, as ONNX files), run on OpenCV's dnn module.
// Loaded once per worker; each net runs on the calling thread alone.
#ifndef BRINDLOW_RECOGNITION_NEURAL_MODELS_H_
#define BRINDLOW_RECOGNITION_NEURAL_MODELS_H_

#include <opencv2/dnn.hpp>

#include <string>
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

struct NeuralModels {
  // The detector's graph, ready for OpenCV, and its one net, built at load:
  // it takes an input of any size. OpenCV sizes its buffers again when the
  // size changes and frees those of the last: some 70 MB at 736 x 544, 300
  // MB at twice that each way.
  std::string detectorGraph;
  cv::dnn::Net detector;
  // The recogniser's graph, parsed and rewritten so that one net reads
  // every width, and that net, built on first use: its weights once, its
  // buffers sized again for each new width (26 MB more at 3200 wide than
  // at 320).
  ParsedModel recognizerGraph;
  cv::dnn::Net recognizer;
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

// The detection net for a w x h input: the one net, built when it is not
// yet.
cv::dnn::Net& detectorFor(NeuralModels& models, int width, int height);

// The recognition net for inputs `width` wide: the one net, built on first
// use (its graph read for that width, it runs at any); null when the graph
// cannot be built.
cv::dnn::Net* recognizerFor(NeuralModels& models, int width);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_MODELS_H_
