// Where a recogniser's time goes, for the benchmarks: seconds of the calling
// thread's CPU, summed over the images it read.
#ifndef BRINDLOW_RECOGNITION_STAGE_TIMES_H_
#define BRINDLOW_RECOGNITION_STAGE_TIMES_H_

#include <time.h>

namespace brindlow {

struct StageTimes {
  double decode = 0;     // decoding and the page image
  double detect = 0;     // finding the lines and the page's turn
  double tesseract = 0;  // Tesseract's line readings
  double neural = 0;     // the learned recogniser's line readings
};

// Adds the thread's CPU time from its making to its end to `sum`.
class StageClock {
 public:
  explicit StageClock(double& sum) : sum_(sum), start_(now()) {}
  ~StageClock() { sum_ += now() - start_; }
  StageClock(const StageClock&) = delete;
  StageClock& operator=(const StageClock&) = delete;

 private:
  static double now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
  }
  double& sum_;
  double start_;
};

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_STAGE_TIMES_H_
