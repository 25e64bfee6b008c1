// The model graphs as Debian's OpenCV dnn (4.6) reads them. The files as
// shipped load, but compute wrong results or refuse to load there; the
// rewrite below is done in memory when the models are loaded, so the model
// files on disk stay as their publisher made them (and as their checksum says).
#ifndef BRINDLOW_RECOGNITION_NEURAL_ONNX_REWRITE_H_
#define BRINDLOW_RECOGNITION_NEURAL_ONNX_REWRITE_H_

#include <memory>
#include <string>
#include <vector>

namespace onnx {
class ModelProto;
}

namespace brindlow {

// A parsed model graph. The recognition model is parsed and rewritten once;
// its one net is read once, for the first width it is asked for.
struct ParsedModel {
  ParsedModel();
  ~ParsedModel();
  ParsedModel(ParsedModel&&) noexcept;
  ParsedModel& operator=(ParsedModel&&) noexcept;
  std::unique_ptr<onnx::ModelProto> proto;
};

// Parses the serialised model `bytes`; false when they are not an ONNX model
// with one input of rank 4 (batch, channels, height, width).
bool parseModel(const std::string& bytes, ParsedModel& model);

// The first constant of the model (an initializer, or a tensor a node
// holds, in subgraphs too) whose data is not as long as its shape and
// element type take, or is kept in another file, as a reason; "" when every
// one is sound. OpenCV copies a constant by its shape, past the end of data
// that is shorter.
std::string unsoundConstant(const ParsedModel& model);

// Whether the model's first output has as many dimensions as `dims` and the
// size each non-zero one gives (0: any size): what tells one model file from
// another of the same kind.
bool hasOutputShape(const ParsedModel& model, const std::vector<long long>& dims);

// The model serialised again as OpenCV 4.6 reads it, and runs it faster:
// the passes for every net of the table in passes/passes.cc (each with the
// reason it is there), in order. Clips get their bounds as attributes, the
// scale and shift after each convolution are folded into it, and hard
// swish, squeeze-and-excitation products, wide depthwise convolutions,
// convolutions and products with constant matrices (with the bias and
// activation after them), transposed convolutions that double the size,
// products of two computed tensors and softmaxes along a named axis run on
// layers of our own (registerOwnLayers must have run before the graph is
// read). The input shape is left as it is: the detector takes any size.
std::string readableGraph(const ParsedModel& model);

// The model rewritten as above and its input made `batch` x channels x
// `height` x `width`, serialised: the direction classifier's pooling cannot
// be followed by OpenCV 4.6 from an input of unknown size.
std::string withStaticInput(const ParsedModel& model, int batch, int height, int width);

// The recognition model rewritten by every pass of the table, those for
// the line recogniser alone too: without the bias and the softmax that end
// it (its output is the scores of the classes at each step; the decoding
// does the rest for the two classes of each step it needs), its layer
// normalisations and squeezes on layers of our own, its reshapes given
// constant shapes, so that one net reads lines of every width (OpenCV 4.6
// fixes those nodes to the input size the graph is read for), and each Mul
// or Add of a rank-3 tensor by a vector of channels computed on the
// transposed tensor. Done once at load.
ParsedModel recognitionGraph(const ParsedModel& model);

// That graph for input images `width` pixels wide (one batch of `batch`
// lines), serialised: OpenCV 4.6 reads it for an input of known size; the
// net then takes any width.
std::string withInputWidth(const ParsedModel& graph, int batch, int width);

// The bias the recognition model adds to its scores before its softmax;
// empty when the graph does not end with those two steps.
std::vector<float> recognizerScoreBias(const ParsedModel& model);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_ONNX_REWRITE_H_
