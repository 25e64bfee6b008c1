// The learned models the tool reads from the "models" folder beside it:
// a missing or damaged file ends the run before anything is written, as
// missing language data does.
#include <sys/stat.h>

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
  enum class Damage { missing, empty, firstHalf, lastBytesCut, garbage, anothersFile, folder, fifo, unreadable, huge };
  struct Case {
    const char* what;
    const char* file;
    Damage damage;
    const char* replacement;  // for anothersFile
    const char* reason;       // a part of the reason the message gives
  };
  const char* const kChanged = "not the one this tool was built with";
  const Case cases[] = {
      {"no detector", kDetector, Damage::missing, nullptr, "No such file or directory"},
      {"no character list", kCharacters, Damage::missing, nullptr, "No such file or directory"},
      {"an empty recogniser", kRecognizer, Damage::empty, nullptr, kChanged},
      {"a recogniser cut short", kRecognizer, Damage::firstHalf, nullptr, kChanged},
      {"a detector cut short", kDetector, Damage::firstHalf, nullptr, kChanged},
      // Its operator sets' list lost: it still parses, and was once blamed
      // on the language data.
      {"a classifier less its last 6 bytes", kClassifier, Damage::lastBytesCut, nullptr, kChanged},
      {"a classifier of other bytes", kClassifier, Damage::garbage, nullptr, kChanged},
      {"a character list cut short", kCharacters, Damage::firstHalf, nullptr, kChanged},
      // Sound ONNX files, each in another's place: they load, and once gave
      // a message that blamed the language data.
      {"the classifier as the detector", kDetector, Damage::anothersFile, kClassifier, kChanged},
      {"the detector as the recogniser", kRecognizer, Damage::anothersFile, kDetector, kChanged},
      {"the recogniser as the classifier", kClassifier, Damage::anothersFile, kRecognizer, kChanged},
      // Once an abort (SIGABRT, nothing said), a hang, and an abort again.
      {"a folder for the character list", kCharacters, Damage::folder, nullptr, "not a regular file"},
      {"a FIFO for the detector", kDetector, Damage::fifo, nullptr, "not a regular file"},
      {"a recogniser that cannot be read", kRecognizer, Damage::unreadable, nullptr, "Input/output error"},
      {"a sparse gigabyte for the recogniser", kRecognizer, Damage::huge, nullptr, "larger than any model"},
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
      case Damage::lastBytesCut:
        writeFile(damaged, sound.substr(0, sound.size() - 6));
        break;
      case Damage::garbage:
        writeFile(damaged, std::string(4096, '\x5a') + "not a model");
        break;
      case Damage::anothersFile:
        fs::create_symlink(setup.source / c.replacement, damaged);
        break;
      case Damage::folder:
        fs::create_directory(damaged);
        break;
      case Damage::fifo:
        ASSERT_EQ(::mkfifo(damaged.c_str(), 0600), 0);
        break;
      case Damage::unreadable:  // reading it fails with EIO
        fs::create_symlink("/proc/self/mem", damaged);
        break;
      case Damage::huge:
        writeFile(damaged, "");
        fs::resize_file(damaged, 1ull << 30);
        break;
    }
    for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
      const fs::path output = setup.dir / "out.jsonl";
      ToolRun r = runTool({testdataDir().string(), "--output=" + output.string(), jobs}, setup.dir.path,
                          Stdout::kPipe, setup.tool.c_str());
      EXPECT_EQ(r.status, 1) << c.what << " " << jobs;
      const std::string prefix = "brindlow-ocr: cannot load models: " + damaged.string() + ": ";
      EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << c.what << " " << jobs;
      EXPECT_NE(r.err.find(c.reason, prefix.size()), std::string::npos) << c.what << ": " << r.err;
      EXPECT_EQ(r.err.back(), '\n');
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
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

TEST(Models, TheDigestReadsNoOpenSslConfiguration) {
  // A configuration that asks for a provider this machine lacks makes
  // libcrypto refuse SHA-256 to a program that reads it: the tool's check of
  // the model files reads none, and the run is the same as without it.
  TempDir dir;
  writeFile(dir / "openssl.cnf",
            "openssl_conf = init\n[init]\nproviders = providers\n"
            "[providers]\nabsent = absent\n[absent]\nactivate = 1\n");
  const fs::path images = dir / "images";
  fs::create_directory(images);
  fs::copy_file(testdataDir() / "level3.png", images / "level3.png");
  const ToolRun plain = runOn(images, {});
  const ToolRun configured = runOn(images, {}, {"/usr/bin/env", "OPENSSL_CONF=" + (dir / "openssl.cnf").string()});
  EXPECT_EQ(configured.status, 0) << configured.err;
  EXPECT_EQ(configured.err, "");
  EXPECT_EQ(configured.out, plain.out);
  EXPECT_NE(plain.out, "");
}

}  // namespace
}  // namespace test
}  // namespace brindlow
