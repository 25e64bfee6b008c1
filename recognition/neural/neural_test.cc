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
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "recognition/neural/detect.h"
#include "recognition/neural/direction.h"
#include "recognition/neural/models.h"
#include "recognition/neural/read_line.h"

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

// The detector's probability map for `bgr` at `size`, through the net the
// models keep for that size.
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
    std::string failed;
    loaded_ = loadNeuralModels(*models_, BRINDLOW_BUILT_MODELS_DIR, failed);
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
  // A detection net that has run at one input size gives zeros at another:
  // the detector runs at another size first.
  EXPECT_FALSE(detectionMap(*models_, framed.image, cv::Size(704, 384)).empty());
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

TEST(DecodeCtc, MergesRepeatsDropsBlanksAndPlacesSpaces) {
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
  };
  const Case cases[] = {
      {"repeats merged, a blank parts two of the same", {{1, 0.9f}, {1, 0.7f}, {0, 0.9f}, {1, 0.8f}, {2, 0.6f}},
       "aab", (0.9f + 0.8f + 0.6f) / 3, {0.9f, 0.8f, 0.6f}},
      {"the blank is no character", {{0, 0.9f}, {0, 0.9f}}, "", 0, {}},
      {"a step of the space class parts two words", {{1, 0.9f}, {kSpace, 0.8f, 0.8f}, {2, 0.7f}}, "a b",
       0.8f, {0.9f, 0.7f}},
      {"so does a blank that is a little of a space", {{1, 0.9f}, {0, 0.9f, 0.03f}, {2, 0.9f}}, "a b", 0.9f,
       {0.9f, 0.9f}},
      {"but not one that is less", {{1, 0.9f}, {0, 0.9f, 0.01f}, {2, 0.9f}}, "ab", 0.9f, {0.9f, 0.9f}},
      {"one space for several steps of it",
       {{1, 0.9f}, {kSpace, 0.6f, 0.6f}, {0, 0.9f, 0.5f}, {kSpace, 0.7f, 0.7f}, {2, 0.9f}}, "a b", 0.9f,
       {0.9f, 0.9f}},
      {"a repeat across a space is two characters", {{1, 0.9f}, {kSpace, 0.9f, 0.9f}, {1, 0.9f}}, "a a", 0.9f,
       {0.9f, 0.9f}},
      {"no space before the first or after the last",
       {{kSpace, 0.9f, 0.9f}, {1, 0.9f}, {kSpace, 0.9f, 0.9f}}, "a", 0.9f, {0.9f}},
      {"none between two ideographs", {{3, 0.9f}, {kSpace, 0.9f, 0.9f}, {4, 0.9f}}, "中文", 0.9f,
       {0.9f, 0.9f}},
      {"one between an ideograph and a digit",
       {{3, 0.9f}, {kSpace, 0.9f, 0.9f}, {5, 0.5f}, {kSpace, 0.9f, 0.9f}, {4, 0.9f}}, "中 1 文",
       (0.9f + 0.5f + 0.9f) / 3, {0.9f, 0.5f, 0.9f}},
  };
  for (const Case& c : cases) {
    const NeuralReading reading = decodeCtc(c.steps, characters);
    EXPECT_EQ(reading.text, c.text) << c.what;
    EXPECT_NEAR(reading.confidence, c.confidence, 1e-6) << c.what;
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
