/*
 * Parses ONNX models, checks that their constants match their declared shapes, and hands out
 * rewritten copies for OpenCV. A ParsedModel must first be filled by parseModel, because the other
 * functions dereference its proto and index the first input or output without checking again. Each
 * rewrite works on a copy, so one parsed model can serve several calls. The general path copies,
 * runs the passes for every net and serialises; the recogniser's path splits this, with
 * recognitionGraph running the passes and withInputWidth only setting sizes and serialising.
 */
#include "recognition/neural/onnx_rewrite.h"

#include <onnx/onnx_pb.h>

#include "recognition/neural/passes/passes.h"

namespace brindlow {
namespace {

// The graph as OpenCV 4.6 reads it, and runs it fast: the passes of the
// table (passes/passes.cc) in order, those for every net or, for the line
// recogniser, all of them.
void rewriteForOpenCv(onnx::GraphProto& graph, PassScope scope) {
  for (const GraphPass& pass : graphPasses()) {
    // A recogniser run takes the general passes and its own interleaved in table order, not one
    // group after the other.
    if (pass.scope == PassScope::everyNet || scope == PassScope::recognizer) pass.run(graph);
  }
}

onnx::ModelProto forOpenCv(const ParsedModel& model) {
  onnx::ModelProto copy = *model.proto;
  rewriteForOpenCv(*copy.mutable_graph(), PassScope::everyNet);
  return copy;
}

}  // namespace

// These are defaulted here because the header only forward-declares onnx::ModelProto, and
// unique_ptr needs the complete type to destroy it.
ParsedModel::ParsedModel() = default;
ParsedModel::~ParsedModel() = default;
ParsedModel::ParsedModel(ParsedModel&&) noexcept = default;
ParsedModel& ParsedModel::operator=(ParsedModel&&) noexcept = default;

// The proto is moved into `model` only after the last check, so on failure `model` keeps what it
// held before.
bool parseModel(const std::string& bytes, ParsedModel& model) {
  auto proto = std::make_unique<onnx::ModelProto>();
  if (!proto->ParseFromString(bytes)) return false;
  const onnx::GraphProto& graph = proto->graph();
  // Later code reads input(0) and output(0) directly and relies on this check.
  if (graph.input_size() < 1 || graph.output_size() < 1) return false;
  const onnx::TypeProto& type = graph.input(0).type();
  // setInputShape writes dimensions 0, 2 and 3 by index, which needs the rank of 4 established
  // here.
  if (!type.has_tensor_type() || type.tensor_type().shape().dim_size() != 4) return false;
  model.proto = std::move(proto);
  return true;
}

namespace {

// The bytes of one element of `type` in raw data; 0 for a type without a
// fixed size (strings) or unknown.
size_t elementBytes(int type) {
  switch (type) {
    case onnx::TensorProto::UINT8:
    case onnx::TensorProto::INT8:
    case onnx::TensorProto::BOOL:
      return 1;
    case onnx::TensorProto::UINT16:
    case onnx::TensorProto::INT16:
    case onnx::TensorProto::FLOAT16:
    case onnx::TensorProto::BFLOAT16:
      return 2;
    case onnx::TensorProto::FLOAT:
    case onnx::TensorProto::INT32:
    case onnx::TensorProto::UINT32:
      return 4;
    case onnx::TensorProto::INT64:
    case onnx::TensorProto::UINT64:
    case onnx::TensorProto::DOUBLE:
    case onnx::TensorProto::COMPLEX64:
      return 8;
    case onnx::TensorProto::COMPLEX128:
      return 16;
    default:
      return 0;
  }
}

// The values a tensor of `type` holds in its typed field (a complex number
// counts as one), or -1 for a type no field holds.
long long typedValues(const onnx::TensorProto& tensor) {
  switch (tensor.data_type()) {
    case onnx::TensorProto::FLOAT:
      return tensor.float_data_size();
    case onnx::TensorProto::COMPLEX64:
      // Complex values are stored as pairs of real and imaginary parts: 6 floats are 3 values,
      // while an odd number gives -1 and the tensor is refused.
      return tensor.float_data_size() % 2 == 0 ? tensor.float_data_size() / 2 : -1;
    case onnx::TensorProto::UINT8:
    case onnx::TensorProto::INT8:
    case onnx::TensorProto::BOOL:
    case onnx::TensorProto::UINT16:
    case onnx::TensorProto::INT16:
    case onnx::TensorProto::FLOAT16:
    case onnx::TensorProto::BFLOAT16:
    case onnx::TensorProto::INT32:
      return tensor.int32_data_size();
    case onnx::TensorProto::INT64:
      return tensor.int64_data_size();
    case onnx::TensorProto::DOUBLE:
      return tensor.double_data_size();
    case onnx::TensorProto::COMPLEX128:
      return tensor.double_data_size() % 2 == 0 ? tensor.double_data_size() / 2 : -1;
    // ONNX keeps 32-bit unsigned values in the 64-bit unsigned field, unlike the smaller integers,
    // which share int32_data.
    case onnx::TensorProto::UINT32:
    case onnx::TensorProto::UINT64:
      return tensor.uint64_data_size();
    case onnx::TensorProto::STRING:
      return tensor.string_data_size();
    default:
      return -1;
  }
}

// Works out the number of values from the dimensions, then compares it with the raw bytes if
// present, or else with the typed field. A float tensor of 2 x 3 needs 24 raw bytes or 6 entries
// in float_data. Without dimensions the count stays 1, a scalar; a dimension of 0 makes it 0, so
// the data must be empty.
std::string unsoundTensor(const onnx::TensorProto& tensor) {
  const std::string what = "its constant \"" + tensor.name() + "\"";
  if (tensor.data_location() == onnx::TensorProto::EXTERNAL) return what + " is kept in another file";
  // No model's constant comes near 2^40 values: past it the count is not
  // taken (nor can it overflow).
  constexpr unsigned long long kMostValues = 1ull << 40;
  unsigned long long count = 1;
  for (long long dim : tensor.dims()) {
    if (dim < 0) return what + " has a negative size";
    // Dividing the limit avoids multiplying first and overflowing. With a count of 2^30 and a
    // dimension of 2^11, the limit allows 2^29, so the tensor is refused. The test on `dim` also
    // prevents a division by zero.
    if (dim > 0 && count > kMostValues / static_cast<unsigned long long>(dim)) return what + " is too large";
    count *= static_cast<unsigned long long>(dim);
  }
  if (tensor.has_raw_data()) {
    const size_t size = elementBytes(tensor.data_type());
    if (size == 0) return what + " is of a type kept otherwise";
    // The count is at most 2^40 and an element at most 16 bytes, so this product stays within
    // 2^44.
    if (tensor.raw_data().size() != count * size) {
      return what + " holds " + std::to_string(tensor.raw_data().size()) + " bytes where its shape takes " +
             std::to_string(count * size);
    }
    return "";
  }
  const long long values = typedValues(tensor);
  if (values < 0) return what + " is of an unknown type";
  // Negative results were returned above, so the cast cannot turn -1 into a huge count.
  if (static_cast<unsigned long long>(values) != count) {
    return what + " holds " + std::to_string(values) + " values where its shape takes " + std::to_string(count);
  }
  return "";
}

// Goes depth first: the graph's initializers, then each node's attributes in order, calling itself
// for the subgraphs they hold.
std::string unsoundConstantOf(const onnx::GraphProto& graph) {
  for (const onnx::TensorProto& tensor : graph.initializer()) {
    std::string reason = unsoundTensor(tensor);
    if (!reason.empty()) return reason;
  }
  for (const onnx::NodeProto& node : graph.node()) {
    for (const onnx::AttributeProto& attribute : node.attribute()) {
      std::string reason;
      if (attribute.has_t()) reason = unsoundTensor(attribute.t());
      // The test for an empty reason in this and the following steps stops the search at the first
      // failure, so a later sound tensor cannot overwrite it.
      for (int i = 0; reason.empty() && i < attribute.tensors_size(); ++i) reason = unsoundTensor(attribute.tensors(i));
      if (reason.empty() && attribute.has_g()) reason = unsoundConstantOf(attribute.g());
      for (int i = 0; reason.empty() && i < attribute.graphs_size(); ++i) reason = unsoundConstantOf(attribute.graphs(i));
      if (!reason.empty()) return reason;
    }
  }
  return "";
}

}  // namespace

std::string unsoundConstant(const ParsedModel& model) { return unsoundConstantOf(model.proto->graph()); }

bool hasOutputShape(const ParsedModel& model, const std::vector<long long>& dims) {
  const onnx::TypeProto& type = model.proto->graph().output(0).type();
  if (!type.has_tensor_type()) return false;
  const onnx::TensorShapeProto& shape = type.tensor_type().shape();
  if (shape.dim_size() != static_cast<int>(dims.size())) return false;
  for (int i = 0; i < shape.dim_size(); ++i) {
    // A wanted size matches only a fixed dimension, not a symbolic or unset one. For example, dims
    // {0, 2} accepts an output of N x 2 but not one of 2 x N.
    if (dims[i] != 0 && (!shape.dim(i).has_dim_value() || shape.dim(i).dim_value() != dims[i])) return false;
  }
  return true;
}

std::string readableGraph(const ParsedModel& model) { return forOpenCv(model).SerializeAsString(); }

namespace {

// The input of the model's graph made batch x channels x height x width; a
// height or width of 0 is left as it is.
void setInputShape(onnx::ModelProto& model, int batch, int height, int width) {
  onnx::TensorShapeProto* shape =
      model.mutable_graph()->mutable_input(0)->mutable_type()->mutable_tensor_type()->mutable_shape();
  // Setting a number also replaces a symbolic name, since ONNX holds either one or the other in a
  // dimension. Dimension 1, the channels, is not touched.
  shape->mutable_dim(0)->set_dim_value(batch);
  if (height > 0) shape->mutable_dim(2)->set_dim_value(height);
  if (width > 0) shape->mutable_dim(3)->set_dim_value(width);
}

}  // namespace

std::string withStaticInput(const ParsedModel& model, int batch, int height, int width) {
  onnx::ModelProto copy = forOpenCv(model);
  setInputShape(copy, batch, height, width);
  return copy.SerializeAsString();
}

// Leaves `model` unrewritten, so recognizerScoreBias can still find there the closing steps that
// the rewritten graph lacks.
ParsedModel recognitionGraph(const ParsedModel& model) {
  ParsedModel rewritten;
  rewritten.proto = std::make_unique<onnx::ModelProto>(*model.proto);
  rewriteForOpenCv(*rewritten.proto->mutable_graph(), PassScope::recognizer);
  return rewritten;
}

std::string withInputWidth(const ParsedModel& graph, int batch, int width) {
  onnx::ModelProto copy = *graph.proto;
  // The height of 0 keeps the graph's own. No pass runs here, as `graph` is expected to come from
  // recognitionGraph.
  setInputShape(copy, batch, 0, width);
  return copy.SerializeAsString();
}

std::vector<float> recognizerScoreBias(const ParsedModel& model) { return scoresHeadBias(model.proto->graph()); }

}  // namespace brindlow
