#include "cli/selection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <system_error>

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

// What the first argument selects: a folder's images by bare name, its
// tree's by path below it, a regular file alone as a list of it would; the
// folders a later listing would find a new image in.
TEST(SelectInputs, AFolderItsTreeOrOneFile) {
  char name[] = "/tmp/brindlow-select-XXXXXX";
  const std::string root = mkdtemp(name);
  ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
  for (const char* file : {"b.png", "sub/a.png", "notes.txt"}) {
    const int fd = open((root + "/" + file).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
  const struct {
    std::string folder;
    bool recursive;
    Paths names;
    size_t folders;
    bool opened;
  } cases[] = {
      {root, false, {"b.png"}, 1, true},
      {root, true, {"b.png", "sub/a.png"}, 2, true},
      {root + "/notes.txt", false, {root + "/notes.txt"}, 0, false},
      {root + "/notes.txt", true, {root + "/notes.txt"}, 0, false},
  };
  for (const auto& c : cases) {
    Options options;
    options.folder = c.folder;
    options.recursive = c.recursive;
    Folder folder;
    std::vector<Input> inputs;
    std::vector<FolderId> folders;
    std::string error;
    ASSERT_TRUE(selectInputs(options, &folder, &inputs, &folders, &error)) << c.folder << error;
    Paths names;
    for (const Input& input : inputs) {
      names.push_back(input.name);
      EXPECT_EQ(input.path, input.name);
      EXPECT_EQ(input.dirFd, c.opened ? folder.fd : AT_FDCWD) << c.folder;
    }
    EXPECT_EQ(names, c.names) << c.folder;
    EXPECT_EQ(folders.size(), c.folders) << c.folder;
    EXPECT_EQ(folder.fd >= 0, c.opened) << c.folder;
    // A new image name in a listed folder is an input to be; in the tree's
    // sub-folder only when the tree is read.
    EXPECT_EQ(holdsFile(inputs, root + "/sub/new.png", folders, {}), c.recursive && c.opened)
        << c.folder;
    EXPECT_EQ(holdsFile(inputs, root + "/new.png", folders, {}), c.opened) << c.folder;
  }
  // A FIFO, or a path through a file, is no folder and not read alone.
  for (const std::string& path : {root + "/fifo", root + "/notes.txt/x"}) {
    Options options;
    options.folder = path;
    Folder folder;
    std::vector<Input> inputs;
    std::vector<FolderId> folders;
    std::string error;
    EXPECT_FALSE(selectInputs(options, &folder, &inputs, &folders, &error)) << path;
    EXPECT_EQ(error, "brindlow-ocr: cannot read folder: " + path + ": Not a directory");
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
}  // namespace brindlow
