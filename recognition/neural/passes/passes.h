// The rewrite of the learned models' graphs for Debian's OpenCV dnn (4.6),
// as passes over an ONNX graph, each in a file of its own and all in one
// ordered table (passes.cc). The files as shipped load there, but compute
// wrong results, refuse to load, run slowly, or run at one input size only;
// each pass mends one of those. A pass matches a pattern of nodes and
// rewrites it in place, leaving every node it cannot prove it handles as it
// is.
#ifndef BRINDLOW_RECOGNITION_NEURAL_PASSES_PASSES_H_
#define BRINDLOW_RECOGNITION_NEURAL_PASSES_PASSES_H_

#include <string>
#include <vector>

namespace onnx {
class GraphProto;
}

namespace brindlow {

// Which nets a pass is for: every model's, or the line recogniser's alone
// (its passes assume its sequence part and its scores head).
enum class PassScope { everyNet, recognizer };

struct GraphPass {
  const char* name;  // as in the file passes/NAME.cc
  const char* why;   // one line: what it mends
  PassScope scope;
  void (*run)(onnx::GraphProto& graph);
};

// The passes in the order they run. The order matters: a fusion reads the
// nodes the passes before it made (an activation of our own is fused into
// the product before it; the scores head goes before the bias can join the
// product it follows).
const std::vector<GraphPass>& graphPasses();

// The passes, each one pattern (the table says why each is needed).
void cutScoresHead(onnx::GraphProto& graph);
void clipBoundsAsAttributes(onnx::GraphProto& graph);
void foldConvolutionAffine(onnx::GraphProto& graph);
void fuseHardSwish(onnx::GraphProto& graph);
void fuseChannelScale(onnx::GraphProto& graph);
void useOwnDepthwise(onnx::GraphProto& graph);
void useOwnWeightProducts(onnx::GraphProto& graph);
void useOwnUpsampling(onnx::GraphProto& graph);
void useOwnBatchProducts(onnx::GraphProto& graph);
void useOwnSoftmax(onnx::GraphProto& graph);
void fuseLayerNorm(onnx::GraphProto& graph);
void useOwnSqueeze(onnx::GraphProto& graph);
void constantReshapes(onnx::GraphProto& graph);
void transposeChannelProducts(onnx::GraphProto& graph);

// The vector the recognition graph adds to its scores before the softmax
// that ends it (what cutScoresHead cuts); empty when the graph does not end
// with those two steps.
std::vector<float> scoresHeadBias(const onnx::GraphProto& graph);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_PASSES_PASSES_H_
