// What the graph passes share: the constants of a graph, where each value
// is made and used, the attributes of a node, and the few edits every pass
// makes (a new constant, an attribute set, nodes dropped).
#ifndef BRINDLOW_RECOGNITION_NEURAL_PASSES_GRAPH_H_
#define BRINDLOW_RECOGNITION_NEURAL_PASSES_GRAPH_H_

#include <map>
#include <string>
#include <vector>

namespace onnx {
class GraphProto;
class NodeProto;
class TensorProto;
}  // namespace onnx

namespace brindlow {

// The graph's constants by name: initializers and the outputs of Constant
// nodes. The pointers are into the graph: valid until it changes.
using Constants = std::map<std::string, const onnx::TensorProto*>;
Constants constantsOf(const onnx::GraphProto& graph);

// The float values of a constant tensor; empty for another element type.
std::vector<float> floatsOf(const onnx::TensorProto& tensor);

// The integer values of a constant tensor (INT32 or INT64); false for
// another element type.
bool integersOf(const onnx::TensorProto& tensor, std::vector<long long>& values);

// The scalar constant `name`, or `otherwise` for an absent input ("");
// false when it is no one-element float constant.
bool scalarOf(const Constants& constants, const std::string& name, float otherwise, float& value);

// The one-element constant among the two inputs of `node`, and the index of
// the other input, which must not be a constant; false otherwise.
bool scalarOperand(const Constants& constants, const onnx::NodeProto& node, float& value, int& other);

// The constant float vector (rank 1) among a node's two inputs, and the
// other input, which must not be a constant; false otherwise.
bool vectorOperand(const Constants& constants, const onnx::NodeProto& node, std::string& vector,
                   std::string& other);

// Where each value of a graph is used: the nodes that take it as an input,
// by index, the node that makes it, and whether it is an output of the
// graph. Indices hold until nodes are removed.
struct Uses {
  std::map<std::string, std::vector<int>> consumers;
  std::map<std::string, int> producer;
  std::map<std::string, bool> graphOutput;
};
Uses usesOf(const onnx::GraphProto& graph);

// The one node that takes `value`, or -1 when it is used more than once or
// is an output of the graph: a node whose output only it reads may be
// fused into it.
int soleConsumer(const Uses& uses, const std::string& value);

// The node producing `value` when it is of `type` and `value` has no other
// use; -1 otherwise.
int soleProducer(const onnx::GraphProto& graph, const Uses& uses, const std::string& value, const char* type);

// A node's attributes by name, or `otherwise` (empty for ints) when it has
// none such.
float floatAttributeOf(const onnx::NodeProto& node, const char* name, float otherwise);
long long intOf(const onnx::NodeProto& node, const char* name, long long otherwise);
std::vector<long long> intsOf(const onnx::NodeProto& node, const char* name);

// Whether every one of `values` is `value` (true for none).
bool allEqual(const std::vector<long long>& values, long long value);

void addInt(onnx::NodeProto& node, const char* name, long long value);
void addFloat(onnx::NodeProto& node, const char* name, float value);

// The tensor's data made `values`, as raw floats.
void setFloats(onnx::TensorProto& tensor, const std::vector<float>& values);

// A new float initializer `name` of the shape `dims`.
onnx::TensorProto* addFloats(onnx::GraphProto& graph, const std::string& name, const std::vector<long long>& dims,
                             const std::vector<float>& values);

// A bias of `count` zeros for a node with no bias input (its inputs the
// data and the weights), as a new initializer named after its output.
void addZeroBias(onnx::GraphProto& graph, onnx::NodeProto& node, long long count);

// The attributes kPadY, kPadX, kStrideY and kStrideX of our own
// convolutions.
void addConvolutionSteps(onnx::NodeProto& node, long long padY, long long padX, long long strideY, long long strideX);

// The graph without the nodes whose index is marked, the rest in order.
void removeNodes(onnx::GraphProto& graph, const std::vector<bool>& dropped);

// Operator fusion of an activation into a product of our own: sets `node`'s
// kActivation attributes to those of the ReLU or hard swish of our own that
// is the sole consumer of its output, when one is, marking that node
// dropped and taking its output; to none otherwise.
void fuseActivation(onnx::GraphProto& graph, const Uses& uses, onnx::NodeProto& node, std::vector<bool>& dropped);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_PASSES_GRAPH_H_
