// The Kubernetes manifest shipped in examples/ asks for "--jobs=N" within a
// memory limit: the tool, given that limit as its cgroup's memory.max, must
// start all N workers, or the pod reads with fewer and says nothing; and it
// runs the image of this version.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "cli/resources.h"

namespace brindlow {
namespace {

std::string manifestText() {
  std::ifstream in(BRINDLOW_MANIFEST);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A Kubernetes memory quantity ("768Mi", "1Gi", "512M", "1073741824") in
// bytes; 0 when it is none of these.
uint64_t quantityBytes(const std::string& number, const std::string& suffix) {
  const uint64_t value = std::stoull(number);
  if (suffix.empty()) return value;
  if (suffix == "Ki") return value << 10;
  if (suffix == "Mi") return value << 20;
  if (suffix == "Gi") return value << 30;
  if (suffix == "k") return value * 1000;
  if (suffix == "M") return value * 1000 * 1000;
  if (suffix == "G") return value * 1000 * 1000 * 1000;
  return 0;
}

TEST(KubernetesManifest, MemoryLimitHoldsTheWorkersItAsksFor) {
  const std::string text = manifestText();
  ASSERT_FALSE(text.empty()) << BRINDLOW_MANIFEST;
  std::smatch limit, jobs;
  ASSERT_TRUE(std::regex_search(
      text, limit, std::regex(R"re(limits:\s*\n(?:\s+cpu:.*\n)?\s+memory:\s*"?(\d+)([A-Za-z]*)"?)re")))
      << "no memory limit in the manifest";
  ASSERT_TRUE(std::regex_search(text, jobs, std::regex(R"(--jobs=(\d+))"))) << "no --jobs=N";
  const uint64_t bytes = quantityBytes(limit[1], limit[2]);
  ASSERT_GT(bytes, 0u) << "memory limit " << limit[0];
  const int asked = std::stoi(jobs[1]);
  // As the tool computes it at start (cli/main.cc), with the limit as the
  // cgroup's and the node's available memory left out.
  EXPECT_EQ(workersWithinMemory(asked, memoryBound(bytes, 0)), asked)
      << "a memory limit of " << limit[1] << limit[2] << " holds fewer than the " << asked
      << " workers of --jobs=" << asked << " at " << (kWorkerMemoryBytes >> 20)
      << " MiB a worker";
}

// The image it runs is the one scripts/build-image makes of this version.
TEST(KubernetesManifest, RunsTheImageOfThisVersion) {
  std::smatch image;
  const std::string text = manifestText();
  ASSERT_TRUE(std::regex_search(text, image, std::regex(R"(\n\s+image:\s*(\S+))"))) << "no image";
  EXPECT_EQ(image[1], "brindlow-ocr:" BRINDLOW_VERSION);
}

}  // namespace
}  // namespace brindlow
