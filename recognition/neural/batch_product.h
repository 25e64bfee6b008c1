// The products of two tensors in the recogniser's attention (queries by
// keys, and the attention weights by the values: 8 heads of 160 x 15 by
// 15 x 160 and 160 x 160 by 160 x 15 at a line of 1280), as a layer of our
// own: OpenCV 4.6 computed them one small matrix at a time at 2% of what one
// core can do, a tenth of the recogniser's time on long lines.
//
// The sums are rounded as OpenCV's product rounds them on Debian, so that
// the recogniser's scores stay what they were to the last bit: below 100
// rows OpenCV sums in double and rounds each sum once; from 100 rows on it
// hands the product to the BLAS (Debian's reference one), which rounds each
// product and each partial sum to float, in the order of the terms.
#ifndef BRINDLOW_RECOGNITION_NEURAL_BATCH_PRODUCT_H_
#define BRINDLOW_RECOGNITION_NEURAL_BATCH_PRODUCT_H_

#include "recognition/neural/vector_units.h"

namespace brindlow {

// How each element's sum of `depth` terms is rounded: in float, each
// product and each partial sum as the terms are added in order (from
// zero), or in double, rounded once at the end.
enum class SumRounding { eachTerm, once };

// The rounding OpenCV 4.6's product of a `rows` x depth matrix uses.
SumRounding openCvRoundingFor(int rows);

// For each of `batches` pairs: output (rows x columns) = a (rows x depth)
// times b (depth x columns), all three row-major and packed one matrix after
// the other; by the build for this machine or for `units` (which this
// machine must have), or by the scalar reference every build gives value
// for value.
void multiplyBatches(int batches, int rows, int columns, int depth, const float* a, const float* b,
                     SumRounding rounding, float* output);
void multiplyBatchesWith(VectorUnits units, int batches, int rows, int columns, int depth, const float* a,
                         const float* b, SumRounding rounding, float* output);
void multiplyBatchesReference(int batches, int rows, int columns, int depth, const float* a, const float* b,
                              SumRounding rounding, float* output);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_NEURAL_BATCH_PRODUCT_H_
