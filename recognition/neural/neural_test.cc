// The learned models as the project runs them: known answers of the detector,
// the recogniser and the direction classifier on a fixed drawn image, and the
// decoding of the recogniser's output. The graphs are rewritten at load for
// OpenCV 4.6; a rewrite that goes wrong gives maps and readings far from the
// stored ones (or none), not an error.
//
// testdata/exit-north.pgm, 240 x 96, "Exit 12" in DejaVu Sans over "出口 北"
// in Noto Sans CJK SC, black on white, drawn with ImageMagick 6.9:
//   convert -size 240x96 xc:white -fill black -font DejaVu-Sans -pointsize 22
//     -annotate +12+36 'Exit 12' -font Noto-Sans-CJK-SC -pointsize 24
//     -annotate +12+80 '出口 北' -depth 8 -colorspace gray exit-north.pgm
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <onnx/onnx_pb.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "recognition/neural/detect.h"
#include "recognition/neural/direction.h"
#include "recognition/neural/models.h"
#include "recognition/neural/read_line.h"
#include "recognition/neural/sha256.h"

namespace brindlow {
namespace {

// A binary grey PGM ("P5", one byte a pixel) as 8-bit BGR; empty when the
// file is not one.
cv::Mat readPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, most = 0;
  in >> magic >> width >> height >> most;
  in.get();  // the one white space before the pixels
  if (!in || magic != "P5" || most != 255 || width <= 0 || height <= 0) return cv::Mat();
  cv::Mat grey(height, width, CV_8UC1);
  in.read(reinterpret_cast<char*>(grey.data), static_cast<std::streamsize>(grey.total()));
  if (!in) return cv::Mat();
  cv::Mat bgr;
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

cv::Mat fixture() { return readPgm(std::string(BRINDLOW_NEURAL_TESTDATA) + "exit-north.pgm"); }

// The net's input for an 8-bit BGR image, as the detector was trained: the
// image brought to `size`, scaled to 0..1 and normalised per channel.
cv::Mat detectorBlob(const cv::Mat& bgr, const cv::Size& size) {
  cv::Mat input;
  cv::resize(bgr, input, size);
  input.convertTo(input, CV_32FC3, 1.0 / 255);
  input -= cv::Scalar(0.485, 0.456, 0.406);
  cv::divide(input, cv::Scalar(0.229, 0.224, 0.225), input);
  return cv::dnn::blobFromImage(input);
}

// The detector's probability map for `bgr` at `size`, through the models'
// one detection net.
cv::Mat detectionMap(NeuralModels& models, const cv::Mat& bgr, const cv::Size& size) {
  cv::dnn::Net& net = detectorFor(models, size.width, size.height);
  net.setInput(detectorBlob(bgr, size));
  const cv::Mat output = net.forward();
  if (output.dims != 4 || output.size[2] != size.height || output.size[3] != size.width) return cv::Mat();
  return cv::Mat(size.height, size.width, CV_32F, const_cast<float*>(output.ptr<float>())).clone();
}

// The softmax of each row of `scores` with `bias` added, in doubles.
cv::Mat softmaxRows(const cv::Mat& scores, const std::vector<float>& bias) {
  cv::Mat probabilities(scores.rows, scores.cols, CV_32F);
  for (int r = 0; r < scores.rows; ++r) {
    std::vector<double> row(scores.cols);
    double most = -1e30, sum = 0;
    for (int c = 0; c < scores.cols; ++c) most = std::max(most, row[c] = scores.at<float>(r, c) + bias[c]);
    for (double& v : row) sum += (v = std::exp(v - most));
    for (int c = 0; c < scores.cols; ++c) probabilities.at<float>(r, c) = static_cast<float>(row[c] / sum);
  }
  return probabilities;
}

// The recogniser's class probabilities (a row a step) for a strip scaled to
// its height, in the bucket `width` wide, values -1 to 1, zeros past it: the
// net's scores with the model's bias and softmax, which the net leaves out.
cv::Mat lineProbabilities(NeuralModels& models, const cv::Mat& strip, int width) {
  const int scaled = static_cast<int>(std::ceil(static_cast<double>(kRecognizerHeight) * strip.cols / strip.rows));
  cv::Mat resized;
  cv::resize(strip, resized, cv::Size(scaled, kRecognizerHeight));
  cv::Mat input(kRecognizerHeight, width, CV_32FC3, cv::Scalar::all(0));
  resized.convertTo(input(cv::Rect(0, 0, scaled, kRecognizerHeight)), CV_32FC3, 1 / 127.5, -1);
  cv::dnn::Net* net = recognizerFor(models, width);
  if (!net) return cv::Mat();
  net->setInput(cv::dnn::blobFromImage(input, 1.0, cv::Size(), cv::Scalar(), false, false));
  const cv::Mat output = net->forward();
  if (output.dims != 3 || models.scoreBias.size() != static_cast<size_t>(output.size[2])) return cv::Mat();
  return softmaxRows(cv::Mat(output.size[1], output.size[2], CV_32F, const_cast<float*>(output.ptr<float>())),
                     models.scoreBias);
}

// The two lines of the fixture as strips, cut a few pixels around their ink.
const cv::Rect kLatinLine(6, 10, 100, 34);
const cv::Rect kChineseLine(6, 52, 100, 38);

class Nets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    quietNeural();
    models_ = new NeuralModels();
    ModelFault fault;
    loaded_ = loadNeuralModels(*models_, BRINDLOW_BUILT_MODELS_DIR, fault);
  }
  static void TearDownTestSuite() {
    delete models_;
    models_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(loaded_) << "models in " << BRINDLOW_BUILT_MODELS_DIR;
    image_ = fixture();
    ASSERT_FALSE(image_.empty());
  }

  static NeuralModels* models_;
  static bool loaded_;
  cv::Mat image_;
};

NeuralModels* Nets::models_ = nullptr;
bool Nets::loaded_ = false;

// The map's values agree with the stored ones to this much; a net built
// from a graph rewritten otherwise is off by far more.
constexpr double kTolerance = 1e-3;

TEST_F(Nets, DetectionMapAndLinesOfAFixedImage) {
  // The image as the pipeline hands it over: 96 pixels tall, so framed.
  const DetectionImage framed = frameForDetection(image_);
  ASSERT_EQ(framed.left, 48);
  ASSERT_EQ(framed.top, 48);
  ASSERT_EQ(framed.image.cols, 336);
  ASSERT_EQ(framed.image.rows, 192);
  // One net takes every input size: it runs at a larger and a smaller one
  // first, and must then give this size's map (OpenCV's own convolutions
  // gave zeros at a second size).
  EXPECT_FALSE(detectionMap(*models_, framed.image, cv::Size(704, 384)).empty());
  EXPECT_FALSE(detectionMap(*models_, framed.image, cv::Size(96, 64)).empty());
  const cv::Mat map = detectionMap(*models_, framed.image, cv::Size(352, 192));
  ASSERT_FALSE(map.empty());
  EXPECT_NEAR(cv::mean(map)[0], 0.0248125, kTolerance / 10);
  struct Sample {
    int x, y;  // in the map
    double probability;
  };
  const Sample samples[] = {
      {0, 0, 0},         {60, 100, 0},      {100, 78, 1},       // page, the gap, inside the first line
      {100, 120, 1},     {137, 72, 0.8773}, {138, 76, 0.6255},  // inside the second, the first's edge
      {72, 82, 0.7688},  {126, 83, 0.0679}, {71, 114, 0.3155},  // more of the edges
      {78, 127, 0.5816},
  };
  for (const Sample& s : samples) {
    EXPECT_NEAR(map.at<float>(s.y, s.x), s.probability, kTolerance) << "at " << s.x << "," << s.y;
  }

  std::vector<TextQuad> quads = findTextQuads(*models_, framed.image);
  ASSERT_EQ(quads.size(), 2u);
  std::sort(quads.begin(), quads.end(),
            [](const TextQuad& a, const TextQuad& b) { return a.corners[0].y < b.corners[0].y; });
  struct Line {
    float left, top, right, bottom;  // in the fixture's pixels
    float score;
  };
  const Line lines[] = {{12, 17, 90, 41, 0.9819f}, {12, 58, 91, 87, 0.9812f}};
  for (size_t i = 0; i < 2; ++i) {
    const Line& want = lines[i];
    const cv::Point2f corners[4] = {
        {want.left, want.top}, {want.right, want.top}, {want.right, want.bottom}, {want.left, want.bottom}};
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(quads[i].corners[c].x - framed.left, corners[c].x, 1.0) << "line " << i << " corner " << c;
      EXPECT_NEAR(quads[i].corners[c].y - framed.top, corners[c].y, 1.0) << "line " << i << " corner " << c;
    }
    EXPECT_NEAR(quads[i].score, want.score, kTolerance) << "line " << i;
  }
}

TEST_F(Nets, RecognitionOfFixedLines) {
  struct Probability {
    int step, klass;
    double value;
  };
  struct Case {
    cv::Rect strip;
    const char* text;
    float confidence;
    std::vector<Probability> probabilities;
  };
  // Classes: 0 the blank, 6624 the space, 4381 'E', 1497 '口'.
  const Case cases[] = {
      {kLatinLine, "Exit 12", 0.99960f,
       {{2, 4381, 0.99948}, {8, 6624, 0.75461}, {8, 0, 0.22093}, {15, 6624, 0.52878},
        {15, 0, 0.47066}, {16, 6624, 0.09078}}},
      // The space between 出口 and 北 is not written: Chinese has none.
      {kChineseLine, "出口北", 0.99437f, {{6, 1497, 0.98314}, {6, 0, 0.00450}, {14, 6624, 0.02550}}},
  };
  // One net reads every width: it reads the strips wider and narrower first.
  for (int width : {1280, 160, 3200}) {
    ASSERT_FALSE(lineProbabilities(*models_, image_(kLatinLine), width).empty()) << width;
  }
  for (const Case& c : cases) {
    const cv::Mat strip = image_(c.strip);
    const NeuralReading reading = readNeuralLine(*models_, strip);
    EXPECT_EQ(reading.text, c.text);
    EXPECT_NEAR(reading.confidence, c.confidence, kTolerance) << c.text;
    ASSERT_EQ(recognizerWidthFor(strip.cols, strip.rows), 160);
    const cv::Mat probabilities = lineProbabilities(*models_, strip, 160);
    ASSERT_EQ(probabilities.rows, 20) << c.text;  // a step is 8 pixels
    ASSERT_EQ(probabilities.cols, 6625) << c.text;
    for (const Probability& p : c.probabilities) {
      EXPECT_NEAR(probabilities.at<float>(p.step, p.klass), p.value, kTolerance)
          << c.text << " step " << p.step << " class " << p.klass;
    }
  }
}

TEST_F(Nets, DirectionOfFixedLines) {
  struct Case {
    cv::Rect strip;
    double upright, upsideDown;  // the classifier's belief that each is upside down
  };
  const Case cases[] = {{kLatinLine, 0.00001, 0.99221}, {kChineseLine, 0.01764, 0.99613}};
  for (const Case& c : cases) {
    cv::Mat turned;
    cv::rotate(image_(c.strip), turned, cv::ROTATE_180);
    EXPECT_NEAR(upsideDownProbability(*models_, image_(c.strip)), c.upright, kTolerance);
    EXPECT_NEAR(upsideDownProbability(*models_, turned), c.upsideDown, kTolerance);
  }
}

TEST_F(Nets, DirectionOfALongLineFromItsPieces) {
  // A piece is as long as the classifier's input at the strip's height:
  // 136 px for the 34 px high line, "Exit 12" padded with white to it.
  const cv::Mat line = image_(kLatinLine);
  const int piece = kClassifierWidth * line.rows / kClassifierHeight;
  cv::Mat upright;
  cv::copyMakeBorder(line, upright, 0, 0, 0, piece - line.cols, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  cv::Mat upsideDown;
  cv::rotate(upright, upsideDown, cv::ROTATE_180);
  // Two pieces, one each way: the mean of their beliefs.
  cv::Mat halves;
  cv::hconcat(upright, upsideDown, halves);
  EXPECT_NEAR(upsideDownProbability(*models_, halves),
              (upsideDownProbability(*models_, upright) + upsideDownProbability(*models_, upsideDown)) / 2,
              kTolerance);
  // A line six pieces long, seen at its own proportions (four of its
  // pieces), not squeezed into one input.
  cv::Mat longLine;
  cv::hconcat(std::vector<cv::Mat>(6, upright), longLine);
  cv::Mat longTurned;
  cv::rotate(longLine, longTurned, cv::ROTATE_180);
  EXPECT_NEAR(upsideDownProbability(*models_, longLine), upsideDownProbability(*models_, upright), kTolerance);
  EXPECT_NEAR(upsideDownProbability(*models_, longTurned), upsideDownProbability(*models_, upsideDown), kTolerance);
  EXPECT_LT(upsideDownProbability(*models_, longLine), 0.1);
  EXPECT_GT(upsideDownProbability(*models_, longTurned), 0.9);
}

TEST(LinesOfAMap, ARegionIsALineWhenItsBoxIsSurelyTextOrItIsLongAndItsOwnOutlineIs) {
  struct Case {
    const char* what;
    std::vector<cv::Rect> text;  // where the map is sure (1), elsewhere 0
    size_t lines;
  };
  const std::vector<Case> cases = {
      {"a straight line", {cv::Rect(20, 40, 600, 8)}, 1},
      // The mark raises the region's outline at one end, and the box that
      // bounds it least stands well over the rest of the line.
      {"a line with a raised mark before it", {cv::Rect(20, 40, 600, 8), cv::Rect(20, 32, 20, 8)}, 1},
      // A piece of a large letter fills its box as poorly, and is no line.
      {"a corner of a letter", {cv::Rect(20, 40, 40, 6), cv::Rect(20, 6, 6, 34)}, 0},
      {"nothing sure", {}, 0},
  };
  for (const Case& c : cases) {
    cv::Mat map = cv::Mat::zeros(120, 700, CV_32F);
    for (const cv::Rect& r : c.text) map(r).setTo(1.0f);
    EXPECT_EQ(quadsOfMap(map, 1, 1).size(), c.lines) << c.what;
  }
}

TEST(DecodeCtc, MergesRepeatsDropsBlanksPlacesSpacesAndCentres) {
  // Classes: 0 the blank, then a b 中 文 1, then the space. A step: its best
  // class, that class's probability, the space class's. A character's
  // probability is that of the first step of its run.
  const std::vector<std::string> characters = {"", "a", "b", "中", "文", "1", " "};
  const int kSpace = 6;
  struct Case {
    const char* what;
    std::vector<CtcStep> steps;
    const char* text;
    float confidence;
    std::vector<float> probabilities;  // of each character but the spaces
    std::vector<float> centres;        // the middle of each one's run of steps
  };
  const Case cases[] = {
      {"repeats merged, a blank parts two of the same", {{1, 0.9f}, {1, 0.7f}, {0, 0.9f}, {1, 0.8f}, {2, 0.6f}},
       "aab", (0.9f + 0.8f + 0.6f) / 3, {0.9f, 0.8f, 0.6f}, {1.0f, 3.5f, 4.5f}},
      {"the blank is no character", {{0, 0.9f}, {0, 0.9f}}, "", 0, {}, {}},
      {"a step of the space class parts two words", {{1, 0.9f}, {kSpace, 0.8f, 0.8f}, {2, 0.7f}}, "a b",
       0.8f, {0.9f, 0.7f}, {0.5f, 2.5f}},
      {"so does a blank that is a little of a space", {{1, 0.9f}, {0, 0.9f, 0.03f}, {2, 0.9f}}, "a b", 0.9f,
       {0.9f, 0.9f}, {0.5f, 2.5f}},
      {"but not one that is less", {{1, 0.9f}, {0, 0.9f, 0.01f}, {2, 0.9f}}, "ab", 0.9f, {0.9f, 0.9f},
       {0.5f, 2.5f}},
      {"one space for several steps of it",
       {{1, 0.9f}, {kSpace, 0.6f, 0.6f}, {0, 0.9f, 0.5f}, {kSpace, 0.7f, 0.7f}, {2, 0.9f}}, "a b", 0.9f,
       {0.9f, 0.9f}, {0.5f, 4.5f}},
      {"a repeat across a space is two characters", {{1, 0.9f}, {kSpace, 0.9f, 0.9f}, {1, 0.9f}}, "a a", 0.9f,
       {0.9f, 0.9f}, {0.5f, 2.5f}},
      {"no space before the first or after the last",
       {{kSpace, 0.9f, 0.9f}, {1, 0.9f}, {1, 0.9f}, {kSpace, 0.9f, 0.9f}}, "a", 0.9f, {0.9f}, {2.0f}},
      {"none between two ideographs", {{3, 0.9f}, {kSpace, 0.9f, 0.9f}, {4, 0.9f}}, "中文", 0.9f,
       {0.9f, 0.9f}, {0.5f, 2.5f}},
      {"one between an ideograph and a digit",
       {{3, 0.9f}, {kSpace, 0.9f, 0.9f}, {5, 0.5f}, {kSpace, 0.9f, 0.9f}, {4, 0.9f}, {4, 0.9f}}, "中 1 文",
       (0.9f + 0.5f + 0.9f) / 3, {0.9f, 0.5f, 0.9f}, {0.5f, 2.5f, 5.0f}},
  };
  for (const Case& c : cases) {
    const NeuralReading reading = decodeCtc(c.steps, characters);
    EXPECT_EQ(reading.text, c.text) << c.what;
    EXPECT_NEAR(reading.confidence, c.confidence, 1e-6) << c.what;
    EXPECT_EQ(reading.centres, c.centres) << c.what;
    EXPECT_EQ(reading.probabilities, c.probabilities) << c.what;
  }
}

// The softmax the recogniser's graph ends with, done for two classes:
// against the whole softmax in doubles, on rows of a flat spread, of one
// class far ahead, and of classes far behind that the sum leaves out.
TEST(DecodeCtc, StepOfScoresIsTheSoftmaxOfTheBestAndTheSpace) {
  const int classes = 300;
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> value(-4.0f, 4.0f);
  std::vector<float> bias(classes);
  for (float& b : bias) b = value(generator);
  for (int row = 0; row < 4; ++row) {
    cv::Mat scores(1, classes, CV_32F);
    for (int c = 0; c < classes; ++c) scores.at<float>(0, c) = value(generator);
    if (row == 1) scores.at<float>(0, 17) += 25;                                  // one far ahead
    if (row == 2) scores.at<float>(0, classes - 1) += 12;                          // the space ahead
    if (row == 3) for (int c = 0; c < classes / 2; ++c) scores.at<float>(0, c) -= 60;  // half far behind
    const cv::Mat probabilities = softmaxRows(scores, bias);
    cv::Point most;
    cv::minMaxLoc(probabilities, nullptr, nullptr, nullptr, &most);
    const CtcStep step = stepOfScores(scores.ptr<float>(), bias.data(), classes);
    EXPECT_EQ(step.best, most.x) << "row " << row;
    EXPECT_NEAR(step.probability, probabilities.at<float>(0, most.x), 1e-6) << "row " << row;
    EXPECT_NEAR(step.space, probabilities.at<float>(0, classes - 1), 1e-6) << "row " << row;
  }
}

TEST(RecognizerWidth, NarrowestBucketThatHoldsTheStripSqueezedATenthAtMost) {
  struct Case {
    int width, height;  // the strip
    int bucket;
  };
  const Case cases[] = {
      {1, 48, 160},      {160, 48, 160},     {177, 48, 160},  // 177 squeezed by 0.9 fits 160
      {178, 48, 320},    {100, 24, 320},     // 200 wide at the recogniser's height
      {300, 96, 160},    {2880, 48, 3200},   {3556, 48, 3200},
      {3557, 48, 3200},  {20000, 48, 3200},  // the widest takes all that is wider
      {1300, 48, 1280},  {1423, 48, 1600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recognizerWidthFor(c.width, c.height), c.bucket) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace brindlow

namespace brindlow {
namespace {

// While one lives, OpenCV's allocations of a net's own buffers (4-D, of
// other than the 3 colour channels of the net's input) fail as OpenCV's do
// when memory runs out (cv::Error::StsNoMem); the input's are made.
class FailingNetBuffers : public cv::MatAllocator {
 public:
  FailingNetBuffers() : std_(cv::Mat::getStdAllocator()), saved_(cv::Mat::getDefaultAllocator()) {
    cv::Mat::setDefaultAllocator(this);
  }
  ~FailingNetBuffers() override { cv::Mat::setDefaultAllocator(saved_); }
  FailingNetBuffers(const FailingNetBuffers&) = delete;
  FailingNetBuffers& operator=(const FailingNetBuffers&) = delete;
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                         cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    if (!data && dims == 4 && sizes[1] != 3) CV_Error(cv::Error::StsNoMem, "refused by the test");
    return std_->allocate(dims, sizes, type, data, step, flags, usage);
  }
  bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    return std_->allocate(data, flags, usage);
  }
  void deallocate(cv::UMatData* data) const override { std_->deallocate(data); }

 private:
  cv::MatAllocator* std_;
  cv::MatAllocator* saved_;
};

// Memory that runs out inside a net is the page's error, not a line read
// as nothing: it reaches the page's reading (which gives the image to be
// read again alone), from the recogniser and the direction classifier.
TEST(NetsOutOfMemory, AnAllocationThatFailsInANetIsThrownOn) {
  quietNeural();
  NeuralModels models;  // nets that have not run yet, so they allocate
  ModelFault fault;
  ASSERT_TRUE(loadNeuralModels(models, BRINDLOW_BUILT_MODELS_DIR, fault)) << fault.path << ": " << fault.reason;
  const cv::Mat strip = fixture()(kLatinLine).clone();
  ASSERT_NE(recognizerFor(models, recognizerWidthFor(strip.cols, strip.rows)), nullptr);
  auto noMemory = [](const cv::Exception& e) { return isOutOfMemory(e); };
  FailingNetBuffers failing;
  try {
    readNeuralLine(models, strip);
    ADD_FAILURE() << "the recogniser's failed allocation was swallowed";
  } catch (const cv::Exception& e) {
    EXPECT_TRUE(noMemory(e)) << e.what();
  }
  try {
    upsideDownProbability(models, strip);
    ADD_FAILURE() << "the classifier's failed allocation was swallowed";
  } catch (const cv::Exception& e) {
    EXPECT_TRUE(noMemory(e)) << e.what();
  }
  // A width the net has not read at, whose buffers are made while memory
  // runs out.
  cv::Mat wide;
  cv::hconcat(std::vector<cv::Mat>(6, strip), wide);
  try {
    readNeuralLine(models, wide);
    ADD_FAILURE() << "the failed allocation of a wider line's buffers was swallowed";
  } catch (const cv::Exception& e) {
    EXPECT_TRUE(noMemory(e)) << e.what();
  }
}

}  // namespace
}  // namespace brindlow

namespace brindlow {
namespace {

namespace fs = std::filesystem;

// A models folder of links to the built models, one file of which a case
// replaces; removed with its contents.
struct ModelsFolder {
  ModelsFolder() {
    char pattern[] = "/tmp/brindlow-models-XXXXXX";
    path = std::string(::mkdtemp(pattern)) + "/";
    for (const char* file : {kDetectorFile, kRecognizerFile, kClassifierFile, kCharactersFile}) {
      fs::create_symlink(std::string(BRINDLOW_BUILT_MODELS_DIR) + file, path + file);
    }
  }
  ~ModelsFolder() { fs::remove_all(path); }
  ModelsFolder(const ModelsFolder&) = delete;
  ModelsFolder& operator=(const ModelsFolder&) = delete;
  std::string path;
};

std::string builtModel(const char* file) {
  std::ifstream in(std::string(BRINDLOW_BUILT_MODELS_DIR) + file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The model with the raw data of its first constant of 64 bytes (an
// initializer, or a Constant node's value, as this one's weights are) cut
// to 32.
std::string withFirstConstantHalved(const std::string& bytes) {
  onnx::ModelProto model;
  if (!model.ParseFromString(bytes)) return "";
  auto halve = [&model](onnx::TensorProto& tensor) {
    if (tensor.raw_data().size() != 64) return false;
    tensor.set_raw_data(tensor.raw_data().substr(0, 32));
    return true;
  };
  onnx::GraphProto& graph = *model.mutable_graph();
  for (onnx::TensorProto& tensor : *graph.mutable_initializer()) {
    if (halve(tensor)) return model.SerializeAsString();
  }
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    for (onnx::AttributeProto& attribute : *node.mutable_attribute()) {
      if (attribute.has_t() && halve(*attribute.mutable_t())) return model.SerializeAsString();
    }
  }
  return "";
}

// Model files as hostile inputs, read by the worker's load: each is refused
// by name with its reason, before OpenCV sees anything of it, and nothing
// blocks, aborts or reads past a buffer (the sanitizer build sees that).
TEST(ModelFiles, ADamagedOrOddFileIsRefusedByNameWithItsReason) {
  quietNeural();
  enum class Odd { bytes, folder, fifo, link };
  struct Case {
    const char* what;
    const char* file;
    Odd odd;
    std::string bytes;  // for Odd::bytes; the link's target for Odd::link
    const char* reason;  // a part of the reason
  };
  const std::string classifier = builtModel(kClassifierFile);
  const std::string detector = builtModel(kDetectorFile);
  const std::string halved = withFirstConstantHalved(detector);
  ASSERT_FALSE(halved.empty());
  const Case cases[] = {
      // Its operator sets' list cut: the file parses, OpenCV refuses it.
      {"a classifier less its last 6 bytes", kClassifierFile, Odd::bytes,
       classifier.substr(0, classifier.size() - 6), "OpenCV cannot build"},
      {"a detector whose first constant is half as long as its shape", kDetectorFile, Odd::bytes, halved,
       "where its shape takes"},
      {"a folder for the character list", kCharactersFile, Odd::folder, "", "not a regular file"},
      {"a FIFO for the detector", kDetectorFile, Odd::fifo, "", "not a regular file"},
      {"a recogniser that cannot be read", kRecognizerFile, Odd::link, "/proc/self/mem",
       std::strerror(EIO)},
      {"a missing classifier", kClassifierFile, Odd::link, "/nonexistent/model.onnx", std::strerror(ENOENT)},
      {"a character list of another model", kCharactersFile, Odd::bytes, "a\nb\nc\n", "a list of 3 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelsFolder folder;
    const std::string damaged = folder.path + c.file;
    fs::remove(damaged);
    switch (c.odd) {
      case Odd::bytes: {
        std::ofstream out(damaged, std::ios::binary);
        out << c.bytes;
        break;
      }
      case Odd::folder:
        fs::create_directory(damaged);
        break;
      case Odd::fifo:
        ASSERT_EQ(::mkfifo(damaged.c_str(), 0600), 0);
        break;
      case Odd::link:
        fs::create_symlink(c.bytes, damaged);
        break;
    }
    NeuralModels models;
    ModelFault fault;
    EXPECT_FALSE(loadNeuralModels(models, folder.path, fault));
    EXPECT_EQ(fault.path, damaged);
    EXPECT_NE(fault.reason.find(c.reason), std::string::npos) << fault.reason;
    // The parent's check of the digests names the same file.
    const ModelFault changed = changedModelFile(folder.path);
    EXPECT_EQ(changed.path, damaged);
    EXPECT_FALSE(changed.reason.empty());
  }
  ModelsFolder sound;
  EXPECT_EQ(changedModelFile(sound.path).path, "");
}

// Digests of short inputs known from elsewhere, and a long input given in
// pieces of every size across a block's end.
TEST(Sha256, KnownDigestsWholeAndInPieces) {
  const struct {
    std::string input;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    Sha256 whole = sha256Start();
    sha256Add(whole, c.input.data(), c.input.size());
    EXPECT_EQ(sha256Hex(whole), c.hex) << c.input.size() << " bytes";
    // Used up: no second digest from the same context, nor a crash.
    sha256Add(whole, "x", 1);
    EXPECT_EQ(sha256Hex(whole), "");
    for (size_t piece : {1, 3, 63, 64, 65, 1000}) {
      if (c.input.size() > 5000 && piece < 63) continue;
      Sha256 pieces = sha256Start();
      for (size_t at = 0; at < c.input.size(); at += piece) {
        sha256Add(pieces, c.input.data() + at, std::min(piece, c.input.size() - at));
      }
      EXPECT_EQ(sha256Hex(pieces), c.hex) << c.input.size() << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace brindlow
