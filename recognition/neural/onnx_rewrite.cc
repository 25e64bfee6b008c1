#include "recognition/neural/onnx_rewrite.h"

#include <onnx/onnx_pb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

#include "recognition/neural/batch_product.h"
#include "recognition/neural/channel_scale.h"
#include "recognition/neural/depthwise.h"
#include "recognition/neural/hard_swish.h"
#include "recognition/neural/layer_norm.h"
#include "recognition/neural/softmax.h"
#include "recognition/neural/squeeze.h"
#include "recognition/neural/weight_products.h"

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

// Where each value of a graph is used: the nodes that take it as an input,
// by index, and whether it is an output of the graph.
struct Uses {
  std::map<std::string, std::vector<int>> consumers;
  std::map<std::string, int> producer;
  std::map<std::string, bool> graphOutput;
};

Uses usesOf(const onnx::GraphProto& graph) {
  Uses uses;
  for (int i = 0; i < graph.node_size(); ++i) {
    for (const std::string& input : graph.node(i).input()) uses.consumers[input].push_back(i);
    for (const std::string& output : graph.node(i).output()) uses.producer[output] = i;
  }
  for (const onnx::ValueInfoProto& output : graph.output()) uses.graphOutput[output.name()] = true;
  return uses;
}

// The one node that takes `value`, or -1 when it is used more than once or
// is an output of the graph.
int soleConsumer(const Uses& uses, const std::string& value) {
  if (uses.graphOutput.count(value)) return -1;
  auto found = uses.consumers.find(value);
  if (found == uses.consumers.end() || found->second.size() != 1) return -1;
  return found->second[0];
}

// The node producing `value` when it is `type` and `value` has no other use.
int soleProducer(const onnx::GraphProto& graph, const Uses& uses, const std::string& value,
                 const char* type) {
  auto found = uses.producer.find(value);
  if (found == uses.producer.end() || graph.node(found->second).op_type() != type) return -1;
  return soleConsumer(uses, value) >= 0 ? found->second : -1;
}

float floatAttributeOf(const onnx::NodeProto& node, const char* name, float otherwise) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.name() == name) return attribute.f();
  }
  return otherwise;
}

// The one-element constant among the two inputs of `node`, and the index of
// the other input; false when neither is one.
bool scalarOperand(const std::map<std::string, const onnx::TensorProto*>& constants,
                   const onnx::NodeProto& node, float& value, int& other) {
  if (node.input_size() != 2) return false;
  for (int i = 0; i < 2; ++i) {
    auto found = constants.find(node.input(i));
    if (found == constants.end()) continue;
    const std::vector<float> values = floatsOf(*found->second);
    if (values.size() != 1) return false;
    value = values[0];
    other = 1 - i;
    return constants.count(node.input(other)) == 0;
  }
  return false;
}

void setFloats(onnx::TensorProto& tensor, const std::vector<float>& values) {
  tensor.clear_float_data();
  tensor.set_raw_data(std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
}

// Folds a multiplication by a number, and an addition of one after it, that
// follow a convolution into the convolution's weights and bias: the models
// scale and shift the output of each of their convolutions so.
void foldConvolutionAffine(onnx::GraphProto& graph, std::vector<bool>& dropped) {
  const auto constants = constantsOf(graph);
  std::map<std::string, onnx::TensorProto*> writable;
  for (onnx::TensorProto& tensor : *graph.mutable_initializer()) writable[tensor.name()] = &tensor;
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() != "Constant" || node.output_size() != 1) continue;
    for (onnx::AttributeProto& attribute : *node.mutable_attribute()) {
      if (attribute.name() == "value" && attribute.has_t()) writable[node.output(0)] = attribute.mutable_t();
    }
  }
  const Uses uses = usesOf(graph);
  for (int i = 0; i < graph.node_size(); ++i) {
    onnx::NodeProto& conv = *graph.mutable_node(i);
    if (conv.op_type() != "Conv" || conv.input_size() < 2 || conv.output_size() != 1) continue;
    float scale = 1, shift = 0;
    int other = 0;
    const int multiply = soleConsumer(uses, conv.output(0));
    if (multiply < 0 || graph.node(multiply).op_type() != "Mul" ||
        !scalarOperand(constants, graph.node(multiply), scale, other)) {
      continue;
    }
    std::string result = graph.node(multiply).output(0);
    int add = soleConsumer(uses, result);
    if (add >= 0 && graph.node(add).op_type() == "Add" && scalarOperand(constants, graph.node(add), shift, other)) {
      result = graph.node(add).output(0);
    } else {
      add = -1;
      shift = 0;
    }
    auto weights = writable.find(conv.input(1));
    if (weights == writable.end() || uses.consumers.at(conv.input(1)).size() != 1) continue;
    std::vector<float> w = floatsOf(*weights->second);
    if (w.empty() || weights->second->dims_size() != 4) continue;
    const size_t outputs = static_cast<size_t>(weights->second->dims(0));
    std::vector<float> bias(outputs, 0.0f);
    onnx::TensorProto* biasTensor = nullptr;
    if (conv.input_size() > 2) {
      auto found = writable.find(conv.input(2));
      if (found == writable.end() || uses.consumers.at(conv.input(2)).size() != 1) continue;
      biasTensor = found->second;
      bias = floatsOf(*biasTensor);
      if (bias.size() != outputs) continue;
    }
    for (float& v : w) v *= scale;
    for (float& b : bias) b = b * scale + shift;
    setFloats(*weights->second, w);
    if (!biasTensor) {
      onnx::TensorProto* added = graph.add_initializer();
      added->set_name(conv.output(0) + "_brindlow_bias");
      added->set_data_type(onnx::TensorProto::FLOAT);
      added->add_dims(static_cast<long long>(outputs));
      biasTensor = added;
      conv.add_input(added->name());
    }
    setFloats(*biasTensor, bias);
    dropped[multiply] = true;
    if (add >= 0) dropped[add] = true;
    conv.set_output(0, result);
  }
}

std::vector<long long> intsOf(const onnx::NodeProto& node, const char* name) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.name() == name) return std::vector<long long>(attribute.ints().begin(), attribute.ints().end());
  }
  return {};
}

long long intOf(const onnx::NodeProto& node, const char* name, long long otherwise) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.name() == name) return attribute.i();
  }
  return otherwise;
}

void addInt(onnx::NodeProto& node, const char* name, long long value) {
  onnx::AttributeProto* attribute = node.add_attribute();
  attribute->set_name(name);
  attribute->set_type(onnx::AttributeProto::INT);
  attribute->set_i(value);
}

// Hands each depthwise convolution with a square kernel wider than 3, the
// same zeros on every side and no dilation to the layer of our own.
void useOwnDepthwise(onnx::GraphProto& graph) {
  const auto constants = constantsOf(graph);
  for (onnx::NodeProto& conv : *graph.mutable_node()) {
    if (conv.op_type() != "Conv" || conv.input_size() < 2) continue;
    auto weights = constants.find(conv.input(1));
    if (weights == constants.end() || weights->second->dims_size() != 4) continue;
    const onnx::TensorProto& w = *weights->second;
    const long long channels = w.dims(0), kernel = w.dims(2);
    const std::vector<long long> pads = intsOf(conv, "pads");
    const std::vector<long long> strides = intsOf(conv, "strides");
    const std::vector<long long> dilations = intsOf(conv, "dilations");
    const bool square = w.dims(1) == 1 && w.dims(3) == kernel && kernel > 3 && kernel % 2 == 1;
    const bool evenPads = pads.size() == 4 && std::count(pads.begin(), pads.end(), pads[0]) == 4;
    const bool plain = std::count(dilations.begin(), dilations.end(), 1LL) == static_cast<long>(dilations.size());
    if (!square || intOf(conv, "group", 1) != channels || !evenPads || !plain || strides.size() != 2) continue;
    if (conv.input_size() < 3) {
      onnx::TensorProto* zeros = graph.add_initializer();
      zeros->set_name(conv.output(0) + "_brindlow_bias");
      zeros->set_data_type(onnx::TensorProto::FLOAT);
      zeros->add_dims(channels);
      setFloats(*zeros, std::vector<float>(static_cast<size_t>(channels), 0.0f));
      conv.add_input(zeros->name());
    }
    conv.set_op_type(kDepthwiseOperator);
    conv.clear_attribute();
    addInt(conv, kPadY, pads[0]);
    addInt(conv, kPadX, pads[0]);
    addInt(conv, kStrideY, strides[0]);
    addInt(conv, kStrideX, strides[1]);
  }
}

void addFloat(onnx::NodeProto& node, const char* name, float value) {
  onnx::AttributeProto* attribute = node.add_attribute();
  attribute->set_name(name);
  attribute->set_type(onnx::AttributeProto::FLOAT);
  attribute->set_f(value);
}

// Turns x * clip(x + 3, 0, 6) / 6, as the models spell hard swish out, and
// a multiplication by a number and an addition of one after it, into one
// node of our own hard swish layer.
void useOwnHardSwish(onnx::GraphProto& graph, std::vector<bool>& dropped) {
  const auto constants = constantsOf(graph);
  const Uses uses = usesOf(graph);
  for (int i = 0; i < graph.node_size(); ++i) {
    const onnx::NodeProto& divide = graph.node(i);
    float six = 0, three = 0;
    int other = 0;
    if (divide.op_type() != "Div" || divide.input_size() != 2 ||
        !scalarOf(constants, divide.input(1), 0, six) || six != 6) {
      continue;
    }
    const int multiply = soleProducer(graph, uses, divide.input(0), "Mul");
    if (multiply < 0 || graph.node(multiply).input_size() != 2) continue;
    const onnx::NodeProto& product = graph.node(multiply);
    for (int side = 0; side < 2; ++side) {
      const int clip = soleProducer(graph, uses, product.input(side), "Clip");
      if (clip < 0 || graph.node(clip).input_size() != 1 || floatAttributeOf(graph.node(clip), "min", -1) != 0 ||
          floatAttributeOf(graph.node(clip), "max", -1) != 6) {
        continue;
      }
      const int add = soleProducer(graph, uses, graph.node(clip).input(0), "Add");
      if (add < 0 || !scalarOperand(constants, graph.node(add), three, other) || three != 3) continue;
      const std::string x = graph.node(add).input(other);
      if (product.input(1 - side) != x) continue;
      // The scale and shift that follow, when they do.
      float scale = 1, shift = 0;
      std::string result = divide.output(0);
      const int scaling = soleConsumer(uses, result);
      if (scaling >= 0 && graph.node(scaling).op_type() == "Mul" &&
          scalarOperand(constants, graph.node(scaling), scale, other)) {
        dropped[scaling] = true;
        result = graph.node(scaling).output(0);
        const int shifting = soleConsumer(uses, result);
        if (shifting >= 0 && graph.node(shifting).op_type() == "Add" &&
            scalarOperand(constants, graph.node(shifting), shift, other)) {
          dropped[shifting] = true;
          result = graph.node(shifting).output(0);
        }
      } else {
        scale = 1;
      }
      dropped[multiply] = dropped[clip] = dropped[add] = true;
      onnx::NodeProto& node = *graph.mutable_node(i);
      node.set_op_type(kHardSwishOperator);
      node.clear_input();
      node.add_input(x);
      node.set_output(0, result);
      node.clear_attribute();
      addFloat(node, kHardSwishScale, scale);
      addFloat(node, kHardSwishShift, shift);
      break;
    }
  }
}

// Turns each product of a tensor with the factors of its channels that a
// hard sigmoid gives (a squeeze-and-excitation branch), and the sum of the
// tensor with that product when one follows, into one node of our own
// channel scale layer.
void useOwnChannelScale(onnx::GraphProto& graph, std::vector<bool>& dropped) {
  const Uses uses = usesOf(graph);
  for (int i = 0; i < graph.node_size(); ++i) {
    const onnx::NodeProto& product = graph.node(i);
    if (product.op_type() != "Mul" || product.input_size() != 2) continue;
    for (int side = 0; side < 2; ++side) {
      auto factors = uses.producer.find(product.input(side));
      if (factors == uses.producer.end() || graph.node(factors->second).op_type() != "HardSigmoid") continue;
      const std::string x = product.input(1 - side);
      std::string result = product.output(0);
      int residual = 0;
      const int add = soleConsumer(uses, result);
      if (add >= 0 && graph.node(add).op_type() == "Add" && graph.node(add).input_size() == 2 &&
          (graph.node(add).input(0) == x || graph.node(add).input(1) == x)) {
        dropped[add] = true;
        result = graph.node(add).output(0);
        residual = 1;
      }
      onnx::NodeProto& node = *graph.mutable_node(i);
      const std::string scale = node.input(side);
      node.set_op_type(kChannelScaleOperator);
      node.clear_input();
      node.add_input(x);
      node.add_input(scale);
      node.set_output(0, result);
      node.clear_attribute();
      addInt(node, kChannelScaleResidual, residual);
      break;
    }
  }
}

// A new float tensor `name` of the shape `dims`.
onnx::TensorProto* addFloats(onnx::GraphProto& graph, const std::string& name, const std::vector<long long>& dims,
                             const std::vector<float>& values) {
  onnx::TensorProto* tensor = graph.add_initializer();
  tensor->set_name(name);
  tensor->set_data_type(onnx::TensorProto::FLOAT);
  for (long long d : dims) tensor->add_dims(d);
  setFloats(*tensor, values);
  return tensor;
}

// Whether the node's padding is derived from its input's size.
bool padsItself(const onnx::NodeProto& node) {
  return std::any_of(node.attribute().begin(), node.attribute().end(), [](const onnx::AttributeProto& attribute) {
    return attribute.name() == "auto_pad" && attribute.s() != "NOTSET";
  });
}

bool allEqual(const std::vector<long long>& values, long long value) {
  return std::count(values.begin(), values.end(), value) == static_cast<long>(values.size());
}

// Sets `node`'s activation attributes to those of the ReLU or hard swish
// that is the sole consumer of its output, when one is, dropping that node
// and taking its output.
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
    node.set_output(0, graph.node(next).output(0));
  }
  addInt(node, kActivation, activation);
  addFloat(node, kActivationScale, scale);
  addFloat(node, kActivationShift, shift);
}

// Hands each convolution of one group (without dilation, with the same
// zeros before and after) and each product with a constant matrix, with the
// bias added to it and the activation after it, to the layers of our own.
void useOwnWeightProducts(onnx::GraphProto& graph, std::vector<bool>& dropped) {
  const auto constants = constantsOf(graph);
  const Uses uses = usesOf(graph);
  for (int i = 0; i < graph.node_size(); ++i) {
    onnx::NodeProto& node = *graph.mutable_node(i);
    if (node.op_type() == "Conv" && node.input_size() >= 2) {
      auto weights = constants.find(node.input(1));
      if (weights == constants.end() || weights->second->dims_size() != 4) continue;
      const onnx::TensorProto& w = *weights->second;
      std::vector<long long> pads = intsOf(node, "pads");
      std::vector<long long> strides = intsOf(node, "strides");
      if (pads.empty()) pads.assign(4, 0);
      if (strides.empty()) strides.assign(2, 1);
      const std::vector<long long> kernel = intsOf(node, "kernel_shape");
      if (intOf(node, "group", 1) != 1 || pads.size() != 4 || pads[0] != pads[2] || pads[1] != pads[3] ||
          strides.size() != 2 || !allEqual(intsOf(node, "dilations"), 1) || padsItself(node) ||
          (!kernel.empty() && (kernel.size() != 2 || kernel[0] != w.dims(2) || kernel[1] != w.dims(3)))) {
        continue;
      }
      if (node.input_size() < 3) {
        node.add_input(addFloats(graph, node.output(0) + "_brindlow_bias", {w.dims(0)},
                                 std::vector<float>(static_cast<size_t>(w.dims(0)), 0.0f))->name());
      }
      node.set_op_type(kConvolutionOperator);
      node.clear_attribute();
      addInt(node, kPadY, pads[0]);
      addInt(node, kPadX, pads[1]);
      addInt(node, kStrideY, strides[0]);
      addInt(node, kStrideX, strides[1]);
      fuseActivation(graph, uses, node, dropped);
    } else if (node.op_type() == "MatMul" && node.input_size() == 2 && !constants.count(node.input(0))) {
      auto weights = constants.find(node.input(1));
      if (weights == constants.end() || weights->second->dims_size() != 2) continue;
      const long long columns = weights->second->dims(1);
      const int add = soleConsumer(uses, node.output(0));
      if (add >= 0 && graph.node(add).op_type() == "Add" && graph.node(add).input_size() == 2) {
        const onnx::NodeProto& sum = graph.node(add);
        const std::string& other = sum.input(0) == node.output(0) ? sum.input(1) : sum.input(0);
        auto bias = constants.find(other);
        if (bias != constants.end() && bias->second->dims_size() == 1 && bias->second->dims(0) == columns) {
          dropped[add] = true;
          node.add_input(other);
          node.set_output(0, sum.output(0));
        }
      }
      node.set_op_type(kWeightProductOperator);
      node.clear_attribute();
      fuseActivation(graph, uses, node, dropped);
    }
  }
}

// Hands each product of two computed tensors (the attention's, neither
// operand a constant) to the layer of our own.
void useOwnBatchProducts(onnx::GraphProto& graph) {
  const auto constants = constantsOf(graph);
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() == "MatMul" && node.input_size() == 2 && node.output_size() == 1 &&
        !constants.count(node.input(0)) && !constants.count(node.input(1))) {
      node.set_op_type(kBatchProductOperator);
      node.clear_attribute();
    }
  }
}

// Hands each softmax along a named axis to the layer of our own, which
// reads the axis as OpenCV's softmax does.
void useOwnSoftmax(onnx::GraphProto& graph) {
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() != "Softmax" || node.input_size() != 1 || node.output_size() != 1) continue;
    const bool named = std::any_of(node.attribute().begin(), node.attribute().end(),
                                   [](const onnx::AttributeProto& attribute) {
                                     return attribute.name() == "axis" && attribute.type() == onnx::AttributeProto::INT;
                                   });
    if (!named || node.attribute_size() != 1) continue;
    node.set_op_type(kSoftmaxOperator);
  }
}

// Hands each transposed convolution that doubles the size (a 2 x 2 kernel
// in steps of 2, nothing added or cut) to the layer of our own, with the
// bias added to it, the batch normalisation and the ReLU after it folded in.
void useOwnUpsampling(onnx::GraphProto& graph, std::vector<bool>& dropped) {
  const auto constants = constantsOf(graph);
  const Uses uses = usesOf(graph);
  for (int i = 0; i < graph.node_size(); ++i) {
    onnx::NodeProto& node = *graph.mutable_node(i);
    if (node.op_type() != "ConvTranspose" || node.input_size() < 2 || node.output_size() != 1) continue;
    auto weights = constants.find(node.input(1));
    if (weights == constants.end() || weights->second->dims_size() != 4) continue;
    const onnx::TensorProto& w = *weights->second;
    const std::vector<long long> kernel = intsOf(node, "kernel_shape");
    if (w.dims(2) != 2 || w.dims(3) != 2 || intOf(node, "group", 1) != 1 || !allEqual(intsOf(node, "strides"), 2) ||
        intsOf(node, "strides").size() != 2 || !allEqual(intsOf(node, "pads"), 0) ||
        !allEqual(intsOf(node, "dilations"), 1) || !intsOf(node, "output_padding").empty() ||
        !intsOf(node, "output_shape").empty() || (!kernel.empty() && !allEqual(kernel, 2))) {
      continue;
    }
    const size_t outputs = static_cast<size_t>(w.dims(1));
    std::vector<float> weight = floatsOf(w);
    std::vector<float> bias(outputs, 0.0f);
    if (node.input_size() > 2) {
      auto found = constants.find(node.input(2));
      if (found == constants.end()) continue;
      bias = floatsOf(*found->second);
      if (bias.size() != outputs) continue;
    }
    if (weight.size() != static_cast<size_t>(w.dims(0)) * outputs * 4) continue;
    std::string result = node.output(0);
    // The bias, as an addition of a vector of channels.
    int next = soleConsumer(uses, result);
    if (next >= 0 && graph.node(next).op_type() == "Add" && graph.node(next).input_size() == 2 &&
        graph.node(next).input(0) == result) {
      auto added = constants.find(graph.node(next).input(1));
      std::vector<float> values = added == constants.end() ? std::vector<float>{} : floatsOf(*added->second);
      if (values.size() == outputs) {
        for (size_t c = 0; c < outputs; ++c) bias[c] += values[c];
        dropped[next] = true;
        result = graph.node(next).output(0);
        next = soleConsumer(uses, result);
      }
    }
    // The batch normalisation: a scale and a shift of each channel.
    if (next >= 0 && graph.node(next).op_type() == "BatchNormalization" && graph.node(next).input_size() == 5 &&
        graph.node(next).output_size() == 1) {
      const onnx::NodeProto& norm = graph.node(next);
      std::vector<std::vector<float>> terms;
      for (int k = 1; k < 5; ++k) {
        auto found = constants.find(norm.input(k));
        if (found != constants.end()) terms.push_back(floatsOf(*found->second));
      }
      const bool whole = terms.size() == 4 && std::all_of(terms.begin(), terms.end(), [&](const std::vector<float>& t) {
        return t.size() == outputs;
      });
      if (whole) {
        const float epsilon = floatAttributeOf(norm, "epsilon", 1e-5f);
        for (size_t c = 0; c < outputs; ++c) {
          const float scale = terms[0][c] / std::sqrt(terms[3][c] + epsilon);
          for (long long in = 0; in < w.dims(0); ++in) {
            for (int k = 0; k < 4; ++k) weight[(in * outputs + c) * 4 + k] *= scale;
          }
          bias[c] = (bias[c] - terms[2][c]) * scale + terms[1][c];
        }
        dropped[next] = true;
        result = norm.output(0);
      }
    }
    const std::string input = node.input(0);
    const std::string stem = node.output(0);
    node.set_op_type(kUpsampleOperator);
    node.clear_input();
    node.add_input(input);
    node.add_input(addFloats(graph, stem + "_brindlow_weights", {w.dims(0), w.dims(1), 2, 2}, weight)->name());
    node.add_input(addFloats(graph, stem + "_brindlow_bias", {w.dims(1)}, bias)->name());
    node.set_output(0, result);
    node.clear_attribute();
    fuseActivation(graph, uses, node, dropped);
  }
}

void removeNodes(onnx::GraphProto& graph, const std::vector<bool>& dropped) {
  std::vector<onnx::NodeProto> kept;
  for (int i = 0; i < graph.node_size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(*graph.mutable_node(i)));
  }
  graph.clear_node();
  for (onnx::NodeProto& node : kept) *graph.add_node() = std::move(node);
}

// The graph as OpenCV 4.6 reads it, and runs it fast: its Clips with
// bounds as attributes, the scale and shift after each convolution folded
// into it, its hard swishes, channel scales, wide depthwise convolutions,
// products with weights, products of two tensors and softmaxes on our own
// layers.
void rewriteForOpenCv(onnx::GraphProto& graph) {
  rewriteClips(graph);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  foldConvolutionAffine(graph, dropped);
  removeNodes(graph, dropped);
  dropped.assign(static_cast<size_t>(graph.node_size()), false);
  useOwnHardSwish(graph, dropped);
  useOwnChannelScale(graph, dropped);
  removeNodes(graph, dropped);
  useOwnDepthwise(graph);
  dropped.assign(static_cast<size_t>(graph.node_size()), false);
  useOwnWeightProducts(graph, dropped);
  removeNodes(graph, dropped);
  dropped.assign(static_cast<size_t>(graph.node_size()), false);
  useOwnUpsampling(graph, dropped);
  removeNodes(graph, dropped);
  useOwnBatchProducts(graph);
  useOwnSoftmax(graph);
}

onnx::ModelProto forOpenCv(const ParsedModel& model) {
  onnx::ModelProto copy = *model.proto;
  rewriteForOpenCv(*copy.mutable_graph());
  return copy;
}

// The last two nodes of the recognition graph when they are the addition
// of a vector to the scores and the softmax over them that ends it: their
// indices, and the vector's name. False when the graph ends otherwise.
bool findScoresHead(const onnx::GraphProto& graph, int& add, int& softmax, std::string& bias) {
  if (graph.output_size() != 1) return false;
  const Uses uses = usesOf(graph);
  auto last = uses.producer.find(graph.output(0).name());
  if (last == uses.producer.end() || graph.node(last->second).op_type() != "Softmax") return false;
  const onnx::NodeProto& soft = graph.node(last->second);
  if (intOf(soft, "axis", 1) != 2 && intOf(soft, "axis", 1) != -1) return false;
  add = soleProducer(graph, uses, soft.input(0), "Add");
  if (add < 0 || graph.node(add).input_size() != 2) return false;
  const auto constants = constantsOf(graph);
  auto vector = constants.find(graph.node(add).input(1));
  if (vector == constants.end() || vector->second->dims_size() != 1) return false;
  softmax = last->second;
  bias = vector->first;
  return true;
}

// The recognition graph without its last two nodes: its output is the
// scores before the bias and the softmax.
void cutScoresHead(onnx::GraphProto& graph) {
  int add = 0, softmax = 0;
  std::string bias;
  if (!findScoresHead(graph, add, softmax, bias)) return;
  const std::string scores = graph.node(add).input(0);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  dropped[add] = dropped[softmax] = true;
  removeNodes(graph, dropped);
  graph.mutable_output(0)->set_name(scores);
}

// The constant vector among a node's two inputs, and the other input;
// false when neither is one.
bool vectorOperand(const std::map<std::string, const onnx::TensorProto*>& constants, const onnx::NodeProto& node,
                   std::string& vector, std::string& other) {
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

// Whether `node` is a mean over the last axis that keeps it.
bool meanOverLastAxis(const onnx::NodeProto& node) {
  const std::vector<long long> axes = intsOf(node, "axes");
  return node.op_type() == "ReduceMean" && node.input_size() == 1 && axes.size() == 1 && axes[0] == -1 &&
         intOf(node, "keepdims", 1) == 1;
}

// Turns each layer normalisation over the last axis, as the recogniser
// spells it out ((x - mean) / sqrt(mean of squares + epsilon) * scale +
// shift, in nine nodes), into one node of our own layer.
void useOwnLayerNorm(onnx::GraphProto& graph) {
  const auto constants = constantsOf(graph);
  const Uses uses = usesOf(graph);
  std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
  for (int i = 0; i < graph.node_size(); ++i) {
    const onnx::NodeProto& divide = graph.node(i);
    if (divide.op_type() != "Div" || divide.input_size() != 2) continue;
    auto producerOf = [&](const std::string& value, const char* type) {
      auto found = uses.producer.find(value);
      return found != uses.producer.end() && graph.node(found->second).op_type() == type ? found->second : -1;
    };
    const int sub = producerOf(divide.input(0), "Sub");
    const int root = soleProducer(graph, uses, divide.input(1), "Sqrt");
    if (sub < 0 || root < 0 || graph.node(sub).input_size() != 2) continue;
    const std::string x = graph.node(sub).input(0);
    const int mean = soleProducer(graph, uses, graph.node(sub).input(1), "ReduceMean");
    if (mean < 0 || !meanOverLastAxis(graph.node(mean)) || graph.node(mean).input(0) != x) continue;
    // The difference goes to the squares and to the division alone.
    auto subUses = uses.consumers.find(divide.input(0));
    if (subUses == uses.consumers.end() || subUses->second.size() != 2 || uses.graphOutput.count(divide.input(0))) {
      continue;
    }
    const int plus = soleProducer(graph, uses, graph.node(root).input(0), "Add");
    float epsilon = 0, two = 0;
    int other = 0;
    if (plus < 0 || !scalarOperand(constants, graph.node(plus), epsilon, other)) continue;
    const int variance = soleProducer(graph, uses, graph.node(plus).input(other), "ReduceMean");
    if (variance < 0 || !meanOverLastAxis(graph.node(variance))) continue;
    const int square = soleProducer(graph, uses, graph.node(variance).input(0), "Pow");
    if (square < 0 || graph.node(square).input_size() != 2 || graph.node(square).input(0) != divide.input(0) ||
        !scalarOf(constants, graph.node(square).input(1), 0, two) || two != 2) {
      continue;
    }
    const int times = soleConsumer(uses, divide.output(0));
    std::string scale, shift, through;
    if (times < 0 || graph.node(times).op_type() != "Mul" || !vectorOperand(constants, graph.node(times), scale, through)) {
      continue;
    }
    const int plusShift = soleConsumer(uses, graph.node(times).output(0));
    if (plusShift < 0 || graph.node(plusShift).op_type() != "Add" ||
        !vectorOperand(constants, graph.node(plusShift), shift, through) ||
        floatsOf(*constants.at(scale)).size() != floatsOf(*constants.at(shift)).size()) {
      continue;
    }
    for (int k : {mean, sub, square, variance, plus, root, i, times}) dropped[k] = true;
    onnx::NodeProto& node = *graph.mutable_node(plusShift);
    const std::string result = node.output(0);
    node.Clear();
    node.set_op_type(kLayerNormOperator);
    node.set_name(result + "_brindlow_layer_norm");
    node.add_input(x);
    node.add_input(scale);
    node.add_input(shift);
    node.add_output(result);
    addFloat(node, kLayerNormEpsilon, epsilon);
  }
  removeNodes(graph, dropped);
}

// Hands each Squeeze whose axes are attributes to the layer of our own.
void useOwnSqueeze(onnx::GraphProto& graph) {
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    if (node.op_type() == "Squeeze" && node.input_size() == 1 && !intsOf(node, "axes").empty()) {
      node.set_op_type(kSqueezeOperator);
    }
  }
}

// The integer values of a constant tensor (INT32 or INT64); false for
// another element type.
bool integersOf(const onnx::TensorProto& tensor, std::vector<long long>& values) {
  values.clear();
  if (tensor.data_type() == onnx::TensorProto::INT64) {
    if (tensor.has_raw_data()) {
      values.resize(tensor.raw_data().size() / sizeof(int64_t));
      for (size_t i = 0; i < values.size(); ++i) {
        int64_t v = 0;
        std::memcpy(&v, tensor.raw_data().data() + i * sizeof v, sizeof v);
        values[i] = v;
      }
    } else {
      values.assign(tensor.int64_data().begin(), tensor.int64_data().end());
    }
    return true;
  }
  if (tensor.data_type() == onnx::TensorProto::INT32) {
    if (tensor.has_raw_data()) {
      values.resize(tensor.raw_data().size() / sizeof(int32_t));
      for (size_t i = 0; i < values.size(); ++i) {
        int32_t v = 0;
        std::memcpy(&v, tensor.raw_data().data() + i * sizeof v, sizeof v);
        values[i] = v;
      }
    } else {
      values.assign(tensor.int32_data().begin(), tensor.int32_data().end());
    }
    return true;
  }
  return false;
}

// One entry of a shape the graph computes: a number, or the size of axis
// `axis` of the tensor `of` (known only when the net runs).
struct ShapeEntry {
  bool known = true;
  long long value = 0;
  std::string of;
  long long axis = 0;
};

// The entries of the shape tensor `name`, followed back through the
// Concat, Cast and Slice of Shape nodes and the constants the models build
// their reshapes' shapes from; false when it is computed any other way.
bool shapeEntriesOf(const onnx::GraphProto& graph, const Uses& uses,
                    const std::map<std::string, const onnx::TensorProto*>& constants, const std::string& name,
                    std::vector<ShapeEntry>& entries) {
  entries.clear();
  auto constant = constants.find(name);
  if (constant != constants.end()) {
    std::vector<long long> values;
    if (!integersOf(*constant->second, values)) return false;
    for (long long v : values) entries.push_back(ShapeEntry{true, v, std::string(), 0});
    return true;
  }
  auto producer = uses.producer.find(name);
  if (producer == uses.producer.end()) return false;
  const onnx::NodeProto& node = graph.node(producer->second);
  if (node.op_type() == "Cast" && node.input_size() == 1) {
    return shapeEntriesOf(graph, uses, constants, node.input(0), entries);
  }
  if (node.op_type() == "Concat" && intOf(node, "axis", 0) == 0) {
    for (const std::string& input : node.input()) {
      std::vector<ShapeEntry> part;
      if (!shapeEntriesOf(graph, uses, constants, input, part)) return false;
      entries.insert(entries.end(), part.begin(), part.end());
    }
    return true;
  }
  if (node.op_type() == "Slice" && node.input_size() == 1) {
    // Axes of a Shape, given by attributes (the form the models use).
    const std::vector<long long> starts = intsOf(node, "starts"), ends = intsOf(node, "ends");
    const std::vector<long long> axes = intsOf(node, "axes");
    if (starts.size() != 1 || ends.size() != 1 || (!axes.empty() && (axes.size() != 1 || axes[0] != 0))) {
      return false;
    }
    const std::string& source = node.input(0);
    auto shape = uses.producer.find(source);
    const onnx::NodeProto* of = shape == uses.producer.end() ? nullptr : &graph.node(shape->second);
    while (of && of->op_type() == "Cast" && of->input_size() == 1) {
      auto next = uses.producer.find(of->input(0));
      of = next == uses.producer.end() ? nullptr : &graph.node(next->second);
    }
    if (!of || of->op_type() != "Shape" || of->input_size() != 1 || starts[0] < 0 || ends[0] > 8 ||
        ends[0] <= starts[0]) {
      return false;
    }
    for (long long axis = starts[0]; axis < ends[0]; ++axis) {
      entries.push_back(ShapeEntry{false, 0, of->input(0), axis});
    }
    return true;
  }
  return false;
}

// Gives each Reshape whose shape the graph computes from the sizes of its
// tensors a constant shape instead: a size taken from the same axis of the
// reshaped tensor becomes 0 (kept as it is), one other size taken from a
// tensor becomes -1 (what the rest leaves), numbers stay. OpenCV 4.6 can
// only compute such shapes for an input of known size, so with them a
// recognition net is built for one width; with constant shapes, one net
// runs at every width. Left as it is where two sizes would be -1.
void openReshapes(onnx::GraphProto& graph) {
  const auto constants = constantsOf(graph);
  const Uses uses = usesOf(graph);
  std::vector<onnx::TensorProto> added;
  for (int i = 0; i < graph.node_size(); ++i) {
    onnx::NodeProto& node = *graph.mutable_node(i);
    if (node.op_type() != "Reshape" || node.input_size() != 2 || constants.count(node.input(1))) continue;
    if (intOf(node, "allowzero", 0) != 0) continue;
    std::vector<ShapeEntry> entries;
    if (!shapeEntriesOf(graph, uses, constants, node.input(1), entries)) continue;
    std::vector<long long> shape;
    int open = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
      const ShapeEntry& e = entries[k];
      if (e.known) {
        shape.push_back(e.value);
        open += e.value == -1;
      } else if (e.of == node.input(0) && e.axis == static_cast<long long>(k)) {
        shape.push_back(0);
      } else {
        shape.push_back(-1);
        ++open;
      }
    }
    if (open > 1) continue;
    onnx::TensorProto tensor;
    tensor.set_name(node.output(0) + "_brindlow_shape");
    tensor.set_data_type(onnx::TensorProto::INT64);
    tensor.add_dims(static_cast<long long>(shape.size()));
    for (long long v : shape) tensor.add_int64_data(v);
    node.set_input(1, tensor.name());
    added.push_back(std::move(tensor));
  }
  for (onnx::TensorProto& tensor : added) *graph.add_initializer() = std::move(tensor);
  // The shape computations no longer used, dropped: OpenCV 4.6 cannot
  // follow a Shape of a tensor of unknown size.
  for (bool again = true; again;) {
    again = false;
    const Uses now = usesOf(graph);
    std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
    for (int i = 0; i < graph.node_size(); ++i) {
      const onnx::NodeProto& node = graph.node(i);
      static const char* const kShapeWork[] = {"Shape", "Cast", "Slice", "Concat", "Constant", "Gather", "Unsqueeze"};
      if (std::find_if(std::begin(kShapeWork), std::end(kShapeWork),
                       [&](const char* type) { return node.op_type() == type; }) == std::end(kShapeWork)) {
        continue;
      }
      const bool unused = std::all_of(node.output().begin(), node.output().end(), [&](const std::string& out) {
        return !now.consumers.count(out) && !now.graphOutput.count(out);
      });
      if (unused) dropped[i] = again = true;
    }
    if (again) removeNodes(graph, dropped);
  }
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
    case onnx::TensorProto::UINT32:
    case onnx::TensorProto::UINT64:
      return tensor.uint64_data_size();
    case onnx::TensorProto::STRING:
      return tensor.string_data_size();
    default:
      return -1;
  }
}

std::string unsoundTensor(const onnx::TensorProto& tensor) {
  const std::string what = "its constant \"" + tensor.name() + "\"";
  if (tensor.data_location() == onnx::TensorProto::EXTERNAL) return what + " is kept in another file";
  // No model's constant comes near 2^40 values: past it the count is not
  // taken (nor can it overflow).
  constexpr unsigned long long kMostValues = 1ull << 40;
  unsigned long long count = 1;
  for (long long dim : tensor.dims()) {
    if (dim < 0) return what + " has a negative size";
    if (dim > 0 && count > kMostValues / static_cast<unsigned long long>(dim)) return what + " is too large";
    count *= static_cast<unsigned long long>(dim);
  }
  if (tensor.has_raw_data()) {
    const size_t size = elementBytes(tensor.data_type());
    if (size == 0) return what + " is of a type kept otherwise";
    if (tensor.raw_data().size() != count * size) {
      return what + " holds " + std::to_string(tensor.raw_data().size()) + " bytes where its shape takes " +
             std::to_string(count * size);
    }
    return "";
  }
  const long long values = typedValues(tensor);
  if (values < 0) return what + " is of an unknown type";
  if (static_cast<unsigned long long>(values) != count) {
    return what + " holds " + std::to_string(values) + " values where its shape takes " + std::to_string(count);
  }
  return "";
}

std::string unsoundConstantOf(const onnx::GraphProto& graph) {
  for (const onnx::TensorProto& tensor : graph.initializer()) {
    std::string reason = unsoundTensor(tensor);
    if (!reason.empty()) return reason;
  }
  for (const onnx::NodeProto& node : graph.node()) {
    for (const onnx::AttributeProto& attribute : node.attribute()) {
      std::string reason;
      if (attribute.has_t()) reason = unsoundTensor(attribute.t());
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

ParsedModel recognitionGraph(const ParsedModel& model) {
  ParsedModel rewritten;
  rewritten.proto = std::make_unique<onnx::ModelProto>(*model.proto);
  // The head goes first: the bias it adds would otherwise join the product
  // before it.
  cutScoresHead(*rewritten.proto->mutable_graph());
  rewriteForOpenCv(*rewritten.proto->mutable_graph());
  // One net for every width: nodes OpenCV 4.6 would fix to the input size
  // the graph is read for go to layers of our own, and the reshapes get
  // shapes of their own. Before the products by vectors of channels are
  // wrapped: a layer normalisation ends with two.
  useOwnLayerNorm(*rewritten.proto->mutable_graph());
  useOwnSqueeze(*rewritten.proto->mutable_graph());
  openReshapes(*rewritten.proto->mutable_graph());
  wrapChannelProducts(*rewritten.proto);
  return rewritten;
}

std::string withInputWidth(const ParsedModel& graph, int batch, int width) {
  onnx::ModelProto copy = *graph.proto;
  setInputShape(copy, batch, 0, width);
  return copy.SerializeAsString();
}

std::vector<float> recognizerScoreBias(const ParsedModel& model) {
  const onnx::GraphProto& graph = model.proto->graph();
  int add = 0, softmax = 0;
  std::string bias;
  if (!findScoresHead(graph, add, softmax, bias)) return {};
  return floatsOf(*constantsOf(graph).at(bias));
}

}  // namespace brindlow
