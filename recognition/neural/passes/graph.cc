/*
 * Holds what the graph passes share: looking up constants and readers, reading and writing tensors
 * and attributes, and removing nodes. A pass typically takes constantsOf and usesOf first, matches
 * nodes by index through soleConsumer and soleProducer, rewrites some in place while marking
 * others as dropped, and calls removeNodes last. Both lookups are snapshots: they do not follow
 * later changes to the graph.
 */
#include "recognition/neural/passes/graph.h"

#include <onnx/onnx_pb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "recognition/neural/passes/own_operators.h"

namespace brindlow {

// Maps names to tensors that the graph still owns, so the graph must outlive the result. Constant
// nodes are read after the initializers and would win over one of the same name.
Constants constantsOf(const onnx::GraphProto& graph) {
  Constants constants;
  for (const onnx::TensorProto& tensor : graph.initializer()) constants[tensor.name()] = &tensor;
  for (const onnx::NodeProto& node : graph.node()) {
    if (node.op_type() != "Constant" || node.output_size() != 1) continue;
    for (const onnx::AttributeProto& attribute : node.attribute()) {
      if (attribute.name() == "value" && attribute.has_t()) constants[node.output(0)] = &attribute.t();
    }
  }
  return constants;
}

// Empty for a tensor of another type as well as for one without values, so callers test the size
// before using the result.
std::vector<float> floatsOf(const onnx::TensorProto& tensor) {
  std::vector<float> values;
  if (tensor.data_type() != onnx::TensorProto::FLOAT) return values;
  if (tensor.has_raw_data()) {
    const std::string& raw = tensor.raw_data();
    // Whole floats only: 8 bytes give 2 values. The bytes are copied because a string's data need
    // not be aligned for float.
    values.resize(raw.size() / sizeof(float));
    std::memcpy(values.data(), raw.data(), values.size() * sizeof(float));
  } else {
    values.assign(tensor.float_data().begin(), tensor.float_data().end());
  }
  return values;
}

namespace {

// Stored is the width of one value in the raw bytes: 12 bytes of int32_t give 3 values, each
// widened to long long with its sign. Without raw bytes the typed field is copied.
template <typename Stored, typename Field>
void integersFrom(const onnx::TensorProto& tensor, const Field& field, std::vector<long long>& values) {
  if (tensor.has_raw_data()) {
    values.resize(tensor.raw_data().size() / sizeof(Stored));
    for (size_t i = 0; i < values.size(); ++i) {
      Stored v = 0;
      std::memcpy(&v, tensor.raw_data().data() + i * sizeof v, sizeof v);
      values[i] = v;
    }
  } else {
    values.assign(field.begin(), field.end());
  }
}

}  // namespace

// The return value tells whether the type was readable, not whether there were values: an empty
// INT64 tensor gives true and an empty list. Old contents of values are cleared either way.
bool integersOf(const onnx::TensorProto& tensor, std::vector<long long>& values) {
  values.clear();
  if (tensor.data_type() == onnx::TensorProto::INT64) {
    integersFrom<int64_t>(tensor, tensor.int64_data(), values);
    return true;
  }
  if (tensor.data_type() == onnx::TensorProto::INT32) {
    integersFrom<int32_t>(tensor, tensor.int32_data(), values);
    return true;
  }
  return false;
}

// An empty name is how ONNX marks an optional input left out, hence the fallback. Otherwise the
// tensor must hold one float, whatever its dimensions; on false, value is untouched.
bool scalarOf(const Constants& constants, const std::string& name, float otherwise, float& value) {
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

// Finds the number on either side and gives the index of the other input, so for Add(three, x)
// other is 1. The first constant met decides: if it has several elements, the second input is not
// tried.
bool scalarOperand(const Constants& constants, const onnx::NodeProto& node, float& value, int& other) {
  if (node.input_size() != 2) return false;
  for (int i = 0; i < 2; ++i) {
    auto found = constants.find(node.input(i));
    if (found == constants.end()) continue;
    const std::vector<float> values = floatsOf(*found->second);
    if (values.size() != 1) return false;
    value = values[0];
    other = 1 - i;
    // Two constants are refused, but value and other have been written by then; use them only
    // after true.
    return constants.count(node.input(other)) == 0;
  }
  return false;
}

// Like scalarOperand for a one-dimensional float constant, but it hands back names, since the
// caller wires the vector into a new node. A constant that does not fit is passed over and the
// second input tried.
bool vectorOperand(const Constants& constants, const onnx::NodeProto& node, std::string& vector,
                   std::string& other) {
  if (node.input_size() != 2) return false;
  for (int i = 0; i < 2; ++i) {
    auto found = constants.find(node.input(i));
    if (found == constants.end() || found->second->dims_size() != 1 || floatsOf(*found->second).empty()) continue;
    vector = node.input(i);
    other = node.input(1 - i);
    return !constants.count(other);
  }
  return false;
}

// Indices are positions in the graph's node list and go stale once removeNodes has run. A node
// that reads a value twice is listed twice. Graph inputs and initializers have no producer entry.
Uses usesOf(const onnx::GraphProto& graph) {
  Uses uses;
  for (int i = 0; i < graph.node_size(); ++i) {
    for (const std::string& input : graph.node(i).input()) uses.consumers[input].push_back(i);
    for (const std::string& output : graph.node(i).output()) uses.producer[output] = i;
  }
  for (const onnx::ValueInfoProto& output : graph.output()) uses.graphOutput[output.name()] = true;
  return uses;
}

// Gives -1 for no reader, for several, and for an output of the graph, whose value is needed
// outside even if one node reads it.
int soleConsumer(const Uses& uses, const std::string& value) {
  if (uses.graphOutput.count(value)) return -1;
  auto found = uses.consumers.find(value);
  if (found == uses.consumers.end() || found->second.size() != 1) return -1;
  return found->second[0];
}

// Walks backwards: the producer counts only if its type fits and its value has a single reader, so
// it can be removed together with that reader.
int soleProducer(const onnx::GraphProto& graph, const Uses& uses, const std::string& value, const char* type) {
  auto found = uses.producer.find(value);
  if (found == uses.producer.end() || graph.node(found->second).op_type() != type) return -1;
  return soleConsumer(uses, value) >= 0 ? found->second : -1;
}

// Matches by name alone and reads the float field; the fallback serves only when no attribute has
// that name.
float floatAttributeOf(const onnx::NodeProto& node, const char* name, float otherwise) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.name() == name) return attribute.f();
  }
  return otherwise;
}

long long intOf(const onnx::NodeProto& node, const char* name, long long otherwise) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.name() == name) return attribute.i();
  }
  return otherwise;
}

// An absent attribute and an empty list look the same to the caller.
std::vector<long long> intsOf(const onnx::NodeProto& node, const char* name) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.name() == name) return std::vector<long long>(attribute.ints().begin(), attribute.ints().end());
  }
  return {};
}

// True for an empty list, as 0 equals 0.
bool allEqual(const std::vector<long long>& values, long long value) {
  return std::count(values.begin(), values.end(), value) == static_cast<long>(values.size());
}

// Appends without looking for an attribute of the same name, and the readers above return the
// first match. Passes that turn a node into another operator therefore clear its attributes first.
void addInt(onnx::NodeProto& node, const char* name, long long value) {
  onnx::AttributeProto* attribute = node.add_attribute();
  attribute->set_name(name);
  attribute->set_type(onnx::AttributeProto::INT);
  attribute->set_i(value);
}

void addFloat(onnx::NodeProto& node, const char* name, float value) {
  onnx::AttributeProto* attribute = node.add_attribute();
  attribute->set_name(name);
  attribute->set_type(onnx::AttributeProto::FLOAT);
  attribute->set_f(value);
}

// Values live in the raw bytes alone afterwards, which floatsOf prefers. Type and dimensions stay,
// so the number of values has to fit them.
void setFloats(onnx::TensorProto& tensor, const std::vector<float>& values) {
  tensor.clear_float_data();
  tensor.set_raw_data(std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
}

// The graph owns the returned tensor. The name is not checked against existing ones; callers
// derive it from a node's output name. values may be empty if setFloats follows.
onnx::TensorProto* addFloats(onnx::GraphProto& graph, const std::string& name, const std::vector<long long>& dims,
                             const std::vector<float>& values) {
  onnx::TensorProto* tensor = graph.add_initializer();
  tensor->set_name(name);
  tensor->set_data_type(onnx::TensorProto::FLOAT);
  for (long long d : dims) tensor->add_dims(d);
  setFloats(*tensor, values);
  return tensor;
}

void addZeroBias(onnx::GraphProto& graph, onnx::NodeProto& node, long long count) {
  // A third input is already the bias. The new one is appended, so it lands in third place only on
  // a node with two inputs.
  if (node.input_size() >= 3) return;
  node.add_input(addFloats(graph, node.output(0) + "_brindlow_bias", {count},
                           std::vector<float>(static_cast<size_t>(count), 0.0f))->name());
}

void addConvolutionSteps(onnx::NodeProto& node, long long padY, long long padX, long long strideY, long long strideX) {
  addInt(node, kPadY, padY);
  addInt(node, kPadX, padX);
  addInt(node, kStrideY, strideY);
  addInt(node, kStrideX, strideX);
}

// Call it last in a pass: with {false, true, false}, old node 2 becomes node 1 and indices taken
// earlier no longer match. dropped needs an entry for each node. The kept ones stay in order, so
// producers still precede their readers.
void removeNodes(onnx::GraphProto& graph, const std::vector<bool>& dropped) {
  std::vector<onnx::NodeProto> kept;
  for (int i = 0; i < graph.node_size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(*graph.mutable_node(i)));
  }
  graph.clear_node();
  for (onnx::NodeProto& node : kept) *graph.add_node() = std::move(node);
}

// Folds the activation behind node into its attributes: 0 for none, 1 for Relu, 2 for hard swish.
// The last is recognised only as the single node that fuseHardSwish makes, so that pass has to run
// earlier. The follower is just marked in dropped; the caller still has to remove it.
void fuseActivation(onnx::GraphProto& graph, const Uses& uses, onnx::NodeProto& node, std::vector<bool>& dropped) {
  const int next = soleConsumer(uses, node.output(0));
  long long activation = 0;
  float scale = 1, shift = 0;
  if (next >= 0 && graph.node(next).op_type() == "Relu") {
    activation = 1;
  } else if (next >= 0 && graph.node(next).op_type() == kHardSwishOperator) {
    activation = 2;
    scale = floatAttributeOf(graph.node(next), kHardSwishScale, 1);
    shift = floatAttributeOf(graph.node(next), kHardSwishShift, 0);
  }
  if (activation != 0) {
    dropped[next] = true;
    // The node now yields the activation's output, so later readers keep their input name.
    node.set_output(0, graph.node(next).output(0));
  }
  // Written in every case, with scale 1 and shift 0 unless a hard swish gave its own.
  addInt(node, kActivation, activation);
  addFloat(node, kActivationScale, scale);
  addFloat(node, kActivationShift, shift);
}

}  // namespace brindlow
