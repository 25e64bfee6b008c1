// How the images of a run are read, chosen once from the command line and
// handed to the recogniser when it is loaded.
#ifndef BRINDLOW_RECOGNITION_READ_MODE_H_
#define BRINDLOW_RECOGNITION_READ_MODE_H_

namespace brindlow {

struct ReadMode {
  // "--digits": English only, no language correction.
  bool digits = false;
  // "--lines": tight rows, a confidence floor, lines joined with line feeds.
  bool asLines = false;
};

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_READ_MODE_H_
