#include "cli/selection.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <numeric>

namespace brindlow {
namespace {

using Paths = std::vector<std::string>;

TEST(SplitList, EntriesByteForByteEmptyOnesSkipped) {
  const struct {
    std::string content;
    bool nul;
    Paths paths;
  } cases[] = {
      {"", false, {}},
      {"\n\n", false, {}},
      {"a.png\nb.jpg\n", false, {"a.png", "b.jpg"}},
      {"a.png\n\nb.jpg", false, {"a.png", "b.jpg"}},  // a last line without a line feed counts
      {"dir/x.PNG\n./y.tif\n../z\n/abs/w.gif\n", false, {"dir/x.PNG", "./y.tif", "../z", "/abs/w.gif"}},
      {" a \r\n", false, {" a \r"}},  // spaces and carriage returns are part of the path
      {std::string("a\nb\0c\0\0", 7), true, {"a\nb", "c"}},
      {std::string("\xff\xfe.png\0", 7), true, {"\xff\xfe.png"}},
      {std::string("x\0y\n", 4), false, {std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitList(c.content, c.nul), c.paths) << c.content;
  }
}

TEST(Inputs, FolderTakesTheBareNameListKeepsThePath) {
  std::vector<Input> folder = folderInputs(7, {"a.png", "b.jpg"});
  ASSERT_EQ(folder.size(), 2u);
  EXPECT_EQ(folder[1].dirFd, 7);
  EXPECT_EQ(folder[1].path, "b.jpg");
  EXPECT_EQ(folder[1].name, "b.jpg");
  std::vector<Input> listed = listInputs({"./x/a.png", "b"});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].dirFd, AT_FDCWD);
  EXPECT_EQ(listed[0].path, "./x/a.png");
  EXPECT_EQ(listed[0].name, "./x/a.png");
}

// Every shard of every split: contiguous, in order, covering everything
// once, sizes within one of each other.
TEST(ShardBounds, ContiguousNearEqualRunsCoverTheWhole) {
  for (size_t count : {0, 1, 2, 5, 10, 17, 100}) {
    for (size_t shards : {1, 2, 3, 7, 10, 64}) {
      size_t next = 0, smallest = count, largest = 0;
      for (size_t k = 0; k < shards; ++k) {
        auto bounds = shardBounds(count, Shard{k, shards});
        EXPECT_EQ(bounds.first, next) << count << " in " << shards;
        EXPECT_LE(bounds.first, bounds.second);
        smallest = std::min(smallest, bounds.second - bounds.first);
        largest = std::max(largest, bounds.second - bounds.first);
        next = bounds.second;
      }
      EXPECT_EQ(next, count) << count << " in " << shards;
      EXPECT_LE(largest - smallest, 1u) << count << " in " << shards;
    }
  }
  // Counts and shard numbers whose product does not fit 64 bits.
  const size_t huge = size_t(1) << 62;
  auto last = shardBounds(huge + 3, Shard{kMaxShards - 1, kMaxShards});
  EXPECT_EQ(last.second, huge + 3);
  EXPECT_EQ(last.second - last.first, (huge + 3) / kMaxShards + 1);
}

}  // namespace
}  // namespace brindlow
