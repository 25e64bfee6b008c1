// The learned models the tool reads from the "models" folder beside it:
// a missing or damaged file ends the run before anything is written, as
// missing language data does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/tool_run.h"

namespace brindlow {
namespace test {
namespace {

namespace fs = std::filesystem;

const char* const kDetector = "ch_PP-OCRv4_det_infer.onnx";
const char* const kRecognizer = "ch_PP-OCRv4_rec_infer.onnx";
const char* const kClassifier = "ch_ppocr_mobile_v2.0_cls_infer.onnx";
const char* const kCharacters = "ppocr_keys_v1.txt";
const char* const kModelFiles[] = {kDetector, kRecognizer, kClassifier, kCharacters};

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The built tool copied into a folder of its own, with a models folder
// beside it that links to the built models.
struct ToolWithModels {
  ToolWithModels() {
    const fs::path built = fs::path(toolBinary()).parent_path() / "models";
    tool = dir / "brindlow-ocr";
    fs::copy_file(toolBinary(), tool);
    models = dir / "models";
    fs::create_directory(models);
    for (const char* file : kModelFiles) fs::create_symlink(built / file, models / file);
    source = built;
  }
  TempDir dir;
  fs::path tool, models, source;
};

TEST(Models, AMissingOrDamagedFileEndsTheRunBeforeAnythingIsWritten) {
  enum class Damage { missing, empty, firstHalf, garbage, anothersFile };
  struct Case {
    const char* what;
    const char* file;
    Damage damage;
    const char* replacement;  // for anothersFile
  };
  const Case cases[] = {
      {"no detector", kDetector, Damage::missing, nullptr},
      {"no character list", kCharacters, Damage::missing, nullptr},
      {"an empty recogniser", kRecognizer, Damage::empty, nullptr},
      {"a recogniser cut short", kRecognizer, Damage::firstHalf, nullptr},
      {"a detector cut short", kDetector, Damage::firstHalf, nullptr},
      {"a classifier of other bytes", kClassifier, Damage::garbage, nullptr},
      {"a character list cut short", kCharacters, Damage::firstHalf, nullptr},
      // Sound ONNX files, each in another's place: they load, and once gave
      // a message that blamed the language data.
      {"the classifier as the detector", kDetector, Damage::anothersFile, kClassifier},
      {"the detector as the recogniser", kRecognizer, Damage::anothersFile, kDetector},
      {"the recogniser as the classifier", kClassifier, Damage::anothersFile, kRecognizer},
  };
  for (const Case& c : cases) {
    ToolWithModels setup;
    const fs::path damaged = setup.models / c.file;
    const std::string sound = readAll(setup.source / c.file);
    fs::remove(damaged);
    switch (c.damage) {
      case Damage::missing:
        break;
      case Damage::empty:
        writeFile(damaged, "");
        break;
      case Damage::firstHalf:
        writeFile(damaged, sound.substr(0, sound.size() / 2));
        break;
      case Damage::garbage:
        writeFile(damaged, std::string(4096, '\x5a') + "not a model");
        break;
      case Damage::anothersFile:
        fs::create_symlink(setup.source / c.replacement, damaged);
        break;
    }
    for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
      const fs::path output = setup.dir / "out.jsonl";
      ToolRun r = runTool({testdataDir().string(), "--output=" + output.string(), jobs}, setup.dir.path,
                          Stdout::kPipe, setup.tool.c_str());
      EXPECT_EQ(r.status, 1) << c.what << " " << jobs;
      EXPECT_EQ(r.err, "brindlow-ocr: cannot load models: " + damaged.string() + "\n") << c.what << " " << jobs;
      EXPECT_EQ(r.out, "") << c.what << " " << jobs;
      EXPECT_FALSE(fs::exists(output)) << c.what << " " << jobs;
    }
  }
}

TEST(Models, TheFolderBesideTheToolIsTheOneRead) {
  // The same copied tool with every file sound reads as the built one:
  // the failures above are those of the files, not of the copy.
  ToolWithModels setup;
  ToolRun copy = runTool({testdataDir().string(), "--lines"}, setup.dir.path, Stdout::kPipe,
                         setup.tool.c_str());
  ToolRun built = runTool({testdataDir().string(), "--lines"});
  EXPECT_EQ(copy.status, 0);
  EXPECT_EQ(copy.err, "");
  EXPECT_EQ(copy.out, built.out);
  ToolRun version = runTool({"--version"}, setup.dir.path, Stdout::kPipe, setup.tool.c_str());
  EXPECT_NE(version.out.find("\nmodels folder: " + setup.models.string() + "/\n"), std::string::npos)
      << version.out;
}

}  // namespace
}  // namespace test
}  // namespace brindlow
