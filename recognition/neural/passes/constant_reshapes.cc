#include "recognition/neural/passes/passes.h"

#include <onnx/onnx_pb.h>

#include <algorithm>
#include <iterator>

#include "recognition/neural/passes/graph.h"

namespace brindlow {
namespace {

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
bool shapeEntriesOf(const onnx::GraphProto& graph, const Uses& uses, const Constants& constants,
                    const std::string& name, std::vector<ShapeEntry>& entries) {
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

// Drops the shape computations nothing reads any more, again until none is
// left: OpenCV 4.6 cannot follow a Shape of a tensor of unknown size.
void dropUnreadShapeWork(onnx::GraphProto& graph) {
  static const char* const kShapeWork[] = {"Shape", "Cast", "Slice", "Concat", "Constant", "Gather", "Unsqueeze"};
  for (bool again = true; again;) {
    again = false;
    const Uses now = usesOf(graph);
    std::vector<bool> dropped(static_cast<size_t>(graph.node_size()), false);
    for (int i = 0; i < graph.node_size(); ++i) {
      const onnx::NodeProto& node = graph.node(i);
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

// Constant folding of shapes: each Reshape whose shape the graph computes
// from the sizes of its tensors gets a constant shape instead. A size taken
// from the same axis of the reshaped tensor becomes 0 (kept as it is), one
// other size taken from a tensor becomes -1 (what the rest leaves), numbers
// stay. OpenCV 4.6 can only compute such shapes for an input of known size,
// so with them a recognition net is built for one width; with constant
// shapes, one net runs at every width. Left as it is where two sizes would
// be -1.
void constantReshapes(onnx::GraphProto& graph) {
  const Constants constants = constantsOf(graph);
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
  dropUnreadShapeWork(graph);
}

}  // namespace brindlow
