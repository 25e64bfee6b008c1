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

// A parsed model graph. Parsing the recognition model costs more than
// rewriting it, so it is parsed once and rewritten for each input width.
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

// Whether the model's first output has as many dimensions as `dims` and the
// size each non-zero one gives (0: any size): what tells one model file from
// another of the same kind.
bool hasOutputShape(const ParsedModel& model, const std::vector<long long>& dims);

// The model serialised again with every Clip whose bounds are inputs turned
// into a Clip with bounds as attributes, which is the only form OpenCV 4.6
// reads. The input shape is left as it is: the detector and the direction
// classifier take any size.
std::string clipsAsAttributes(const ParsedModel& model);

// The model with its Clips as above and its input made `batch` x channels x
// `height` x `width`, serialised: the direction classifier's pooling cannot
// be followed by OpenCV 4.6 from an input of unknown size.
std::string withStaticInput(const ParsedModel& model, int batch, int height, int width);

// The recognition model for input images `width` pixels wide (one batch of
// `batch` lines), serialised: its Clips as above, its input shape static
// (OpenCV 4.6 cannot follow the reshapes of the sequence part otherwise),
// and each Mul or Add of a rank-3 tensor by a vector of channels computed
// on the transposed tensor: OpenCV 4.6 turns those into a per-channel scale
// along the second axis, where the vector belongs on the last.
std::string recognitionForWidth(const ParsedModel& model, int batch, int width);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_ONNX_REWRITE_H_
