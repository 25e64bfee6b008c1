// Small ONNX graphs built by hand for the passes' unit tests: a node, a
// constant or an attribute a line, and what a pass left read back as plainly.
#ifndef BRINDLOW_RECOGNITION_NEURAL_PASSES_TINY_GRAPH_TEST_H_
#define BRINDLOW_RECOGNITION_NEURAL_PASSES_TINY_GRAPH_TEST_H_

#include <onnx/onnx_pb.h>

#include <string>
#include <vector>

#include "recognition/neural/passes/graph.h"

namespace brindlow {

struct TinyGraph {
  onnx::GraphProto graph;

  // A node of `type` from `inputs` to `outputs`.
  onnx::NodeProto& node(const std::string& type, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs) {
    onnx::NodeProto& n = *graph.add_node();
    n.set_op_type(type);
    for (const std::string& input : inputs) n.add_input(input);
    for (const std::string& output : outputs) n.add_output(output);
    return n;
  }

  // A float initializer.
  onnx::TensorProto& constant(const std::string& name, const std::vector<long long>& dims,
                              const std::vector<float>& values) {
    return *addFloats(graph, name, dims, values);
  }

  // An INT64 initializer of rank 1.
  void integers(const std::string& name, const std::vector<long long>& values) {
    onnx::TensorProto& t = *graph.add_initializer();
    t.set_name(name);
    t.set_data_type(onnx::TensorProto::INT64);
    t.add_dims(static_cast<long long>(values.size()));
    for (long long v : values) t.add_int64_data(v);
  }

  void output(const std::string& name) { graph.add_output()->set_name(name); }

  // The op types of the nodes, in order.
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const onnx::NodeProto& n : graph.node()) out.push_back(n.op_type());
    return out;
  }

  const onnx::NodeProto& only(const std::string& type) const {
    for (const onnx::NodeProto& n : graph.node()) {
      if (n.op_type() == type) return n;
    }
    static const onnx::NodeProto none;
    return none;
  }

  // The float values of the constant `name`; empty when there is none.
  std::vector<float> floats(const std::string& name) const {
    const Constants constants = constantsOf(graph);
    auto found = constants.find(name);
    return found == constants.end() ? std::vector<float>{} : floatsOf(*found->second);
  }

  // The serialised graph: a pass that must not fire leaves it byte for byte.
  std::string bytes() const { return graph.SerializeAsString(); }
};

inline std::vector<std::string> inputsOf(const onnx::NodeProto& node) {
  return std::vector<std::string>(node.input().begin(), node.input().end());
}

inline void setInts(onnx::NodeProto& node, const char* name, const std::vector<long long>& values) {
  onnx::AttributeProto* attribute = node.add_attribute();
  attribute->set_name(name);
  attribute->set_type(onnx::AttributeProto::INTS);
  for (long long v : values) attribute->add_ints(v);
}

inline void setString(onnx::NodeProto& node, const char* name, const std::string& value) {
  onnx::AttributeProto* attribute = node.add_attribute();
  attribute->set_name(name);
  attribute->set_type(onnx::AttributeProto::STRING);
  attribute->set_s(value);
}

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_PASSES_TINY_GRAPH_TEST_H_
