// Where the time of reading a folder goes: the CPU seconds of each stage of
// the recogniser (decoding, finding the lines, Tesseract's readings, the
// learned recogniser's readings) summed over the folder's .png and .jpg
// files, read one after another on this thread.
//
// usage: build/stage_times FOLDER [--digits] [--lines]
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recognition/recognize.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stage_times FOLDER [--digits] [--lines]\n");
    return 2;
  }
  brindlow::ReadMode mode;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--digits") mode.digits = true;
    if (std::string(argv[i]) == "--lines") mode.asLines = true;
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".png") == 0 ||
                            name.compare(name.size() - 4, 4, ".jpg") == 0)) {
      names.push_back(entry.path().string());
    }
  }
  std::sort(names.begin(), names.end());
  brindlow::quietLibraries();
  brindlow::recognizeOnCallingThreadOnly();
  brindlow::Recognizer recognizer;
  double load = 0;
  {
    brindlow::StageClock clock(load);
    if (brindlow::loadRecognizer(recognizer, BRINDLOW_TESSDATA_DIR, BRINDLOW_BUILT_MODELS_DIR, mode) !=
        brindlow::LoadFailure::none) {
      std::fprintf(stderr, "stage_times: cannot load the recogniser\n");
      return 1;
    }
  }
  const bool each = std::getenv("STAGE_TIMES_EACH") != nullptr;
  for (const std::string& name : names) {
    const brindlow::StageTimes before = recognizer.times;
    brindlow::recognizePage(recognizer, AT_FDCWD, name);
    const brindlow::StageTimes& after = recognizer.times;
    if (each) {
      std::printf("%-40s detect %.3f tesseract %.3f neural %.3f\n",
                  std::filesystem::path(name).filename().c_str(), after.detect - before.detect,
                  after.tesseract - before.tesseract, after.neural - before.neural);
    }
  }
  const brindlow::StageTimes& t = recognizer.times;
  const double n = names.empty() ? 1 : static_cast<double>(names.size());
  std::printf("images %zu, load %.2f s; per image: decode %.3f s, detect %.3f s, tesseract %.3f s, "
              "neural %.3f s\n",
              names.size(), load, t.decode / n, t.detect / n, t.tesseract / n, t.neural / n);
  return 0;
}
