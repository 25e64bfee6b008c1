#include "recognition/neural/onnx_rewrite.h"

#include <onnx/onnx_pb.h>

#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace brindlow {
namespace {

// The float values of a constant tensor; empty for another element type.
std::vector<float> floatsOf(const onnx::TensorProto& tensor) {
  std::vector<float> values;
  if (tensor.data_type() != onnx::TensorProto::FLOAT) return values;
  if (tensor.has_raw_data()) {
    const std::string& raw = tensor.raw_data();
    values.resize(raw.size() / sizeof(float));
    std::memcpy(values.data(), raw.data(), values.size() * sizeof(float));
  } else {
    values.assign(tensor.float_data().begin(), tensor.float_data().end());
  }
  return values;
}

// The graph's constants by name: initializers and the outputs of Constant
// nodes.
std::map<std::string, const onnx::TensorProto*> constantsOf(const onnx::GraphProto& graph) {
  std::map<std::string, const onnx::TensorProto*> constants;
  for (const onnx::TensorProto& tensor : graph.initializer()) constants[tensor.name()] = &tensor;
  for (const onnx::NodeProto& node : graph.node()) {
    if (node.op_type() != "Constant" || node.output_size() != 1) continue;
    for (const onnx::AttributeProto& attribute : node.attribute()) {
      if (attribute.name() == "value" && attribute.has_t()) constants[node.output(0)] = &attribute.t();
    }
  }
  return constants;
}

// The scalar constant `name`, or `otherwise` for an absent input.
bool scalarOf(const std::map<std::string, const onnx::TensorProto*>& constants,
              const std::string& name, float otherwise, float& value) {
  if (name.empty()) {
    value = otherwise;
    return true;
  }
  auto found = constants.find(name);
  if (found == constants.end()) return false;
  const std::vector<float> values = floatsOf(*found->second);
  if (values.size() != 1) return false;
  value = values[0];
  return true;
}

void rewriteClips(onnx::GraphProto& graph) {
  const auto constants = constantsOf(graph);
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() != "Clip" || node.input_size() < 2) continue;
    float low = 0, high = 0;
    const std::string highName = node.input_size() > 2 ? node.input(2) : std::string();
    if (!scalarOf(constants, node.input(1), std::numeric_limits<float>::lowest(), low) ||
        !scalarOf(constants, highName, std::numeric_limits<float>::max(), high)) {
      continue;
    }
    while (node.input_size() > 1) node.mutable_input()->RemoveLast();
    onnx::AttributeProto* min = node.add_attribute();
    min->set_name("min");
    min->set_type(onnx::AttributeProto::FLOAT);
    min->set_f(low);
    onnx::AttributeProto* max = node.add_attribute();
    max->set_name("max");
    max->set_type(onnx::AttributeProto::FLOAT);
    max->set_f(high);
  }
}

onnx::NodeProto transposeNode(const std::string& from, const std::string& to) {
  onnx::NodeProto node;
  node.set_op_type("Transpose");
  node.add_input(from);
  node.add_output(to);
  onnx::AttributeProto* perm = node.add_attribute();
  perm->set_name("perm");
  perm->set_type(onnx::AttributeProto::INTS);
  perm->add_ints(0);
  perm->add_ints(2);
  perm->add_ints(1);
  return node;
}

// Wraps each Mul or Add by a vector of channels in two transposes, the
// vector reshaped to broadcast along the second axis. In the recognition
// model such a vector only ever meets the sequence part, of rank 3 (batch,
// steps, channels): the convolutions scale by tensors of rank 3 ([C,1,1]).
// Shape inference cannot follow the graph's reshapes to say so itself.
void wrapChannelProducts(onnx::ModelProto& model) {
  onnx::GraphProto& graph = *model.mutable_graph();
  const auto constants = constantsOf(graph);
  std::vector<onnx::NodeProto> nodes;
  std::vector<onnx::TensorProto> added;
  int wrapped = 0;
  for (const onnx::NodeProto& node : graph.node()) {
    const bool product = (node.op_type() == "Mul" || node.op_type() == "Add") && node.input_size() == 2;
    auto vector = product ? constants.find(node.input(1)) : constants.end();
    if (vector == constants.end() || vector->second->dims_size() != 1 ||
        vector->second->dims(0) <= 1) {
      nodes.push_back(node);
      continue;
    }
    const std::string tag = "_brindlow_" + std::to_string(wrapped++);
    onnx::TensorProto column = *vector->second;
    column.set_name(node.input(1) + tag);
    column.clear_dims();
    column.add_dims(vector->second->dims(0));
    column.add_dims(1);
    added.push_back(column);
    nodes.push_back(transposeNode(node.input(0), node.input(0) + tag + "_in"));
    onnx::NodeProto inner = node;
    inner.clear_output();
    inner.set_input(0, node.input(0) + tag + "_in");
    inner.set_input(1, column.name());
    inner.add_output(node.output(0) + tag + "_out");
    nodes.push_back(inner);
    nodes.push_back(transposeNode(node.output(0) + tag + "_out", node.output(0)));
  }
  graph.clear_node();
  for (onnx::NodeProto& node : nodes) *graph.add_node() = std::move(node);
  for (onnx::TensorProto& tensor : added) *graph.add_initializer() = std::move(tensor);
}

}  // namespace

ParsedModel::ParsedModel() = default;
ParsedModel::~ParsedModel() = default;
ParsedModel::ParsedModel(ParsedModel&&) noexcept = default;
ParsedModel& ParsedModel::operator=(ParsedModel&&) noexcept = default;

bool parseModel(const std::string& bytes, ParsedModel& model) {
  auto proto = std::make_unique<onnx::ModelProto>();
  if (!proto->ParseFromString(bytes)) return false;
  const onnx::GraphProto& graph = proto->graph();
  if (graph.input_size() < 1 || graph.output_size() < 1) return false;
  const onnx::TypeProto& type = graph.input(0).type();
  if (!type.has_tensor_type() || type.tensor_type().shape().dim_size() != 4) return false;
  model.proto = std::move(proto);
  return true;
}

bool hasOutputShape(const ParsedModel& model, const std::vector<long long>& dims) {
  const onnx::TypeProto& type = model.proto->graph().output(0).type();
  if (!type.has_tensor_type()) return false;
  const onnx::TensorShapeProto& shape = type.tensor_type().shape();
  if (shape.dim_size() != static_cast<int>(dims.size())) return false;
  for (int i = 0; i < shape.dim_size(); ++i) {
    if (dims[i] != 0 && (!shape.dim(i).has_dim_value() || shape.dim(i).dim_value() != dims[i])) return false;
  }
  return true;
}

std::string clipsAsAttributes(const ParsedModel& model) {
  onnx::ModelProto copy = *model.proto;
  rewriteClips(*copy.mutable_graph());
  return copy.SerializeAsString();
}

namespace {

// The input of the model's graph made batch x channels x height x width; a
// height or width of 0 is left as it is.
void setInputShape(onnx::ModelProto& model, int batch, int height, int width) {
  onnx::TensorShapeProto* shape =
      model.mutable_graph()->mutable_input(0)->mutable_type()->mutable_tensor_type()->mutable_shape();
  shape->mutable_dim(0)->set_dim_value(batch);
  if (height > 0) shape->mutable_dim(2)->set_dim_value(height);
  if (width > 0) shape->mutable_dim(3)->set_dim_value(width);
}

}  // namespace

std::string withStaticInput(const ParsedModel& model, int batch, int height, int width) {
  onnx::ModelProto copy = *model.proto;
  rewriteClips(*copy.mutable_graph());
  setInputShape(copy, batch, height, width);
  return copy.SerializeAsString();
}

std::string recognitionForWidth(const ParsedModel& model, int batch, int width) {
  onnx::ModelProto copy = *model.proto;
  rewriteClips(*copy.mutable_graph());
  setInputShape(copy, batch, 0, width);
  wrapChannelProducts(copy);
  return copy.SerializeAsString();
}

}  // namespace brindlow
