// The two reading modes, set once from the command line before the first
// image and only read afterwards.
#ifndef BRINDLOW_RECOGNITION_MODE_H_
#define BRINDLOW_RECOGNITION_MODE_H_

// "--digits": English only, no language correction.
extern bool digits;
// "--lines": tight rows, a confidence floor, lines joined with line feeds.
extern bool asLines;

#endif  // BRINDLOW_RECOGNITION_MODE_H_
