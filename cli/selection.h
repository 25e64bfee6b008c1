// The inputs of a run, in the order their records are written: the images
// of a folder, or the paths of a list, less what "--shard" leaves to other
// runs.
#ifndef BRINDLOW_CLI_SELECTION_H_
#define BRINDLOW_CLI_SELECTION_H_

#include <fcntl.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cli/folder.h"
#include "cli/options.h"

namespace brindlow {

// One input: the file at `path` relative to the folder open at `dirFd`
// (AT_FDCWD: the current folder), and the name its record carries. The
// descriptor is handed to the reading worker with each request, so it may
// be opened after the workers have started.
struct Input {
  int dirFd = AT_FDCWD;
  std::string path;
  std::string name;
  // A sub-folder of "--recursive" that could not be listed: the errno of
  // that failure, which its record reports in place of what a worker finds
  // there; 0 for every other input.
  int unlisted = 0;
};

// The folder's selected image names as inputs: each read by its bare name
// from the folder open at `dirFd`, and its record carrying that name.
std::vector<Input> folderInputs(int dirFd, const std::vector<std::string>& names);

// The entries of a folder's tree as inputs: each read by its path below
// the folder open at `dirFd`, and its record carrying that path.
std::vector<Input> treeInputs(int dirFd, const std::vector<TreeEntry>& entries);

// The entries of a list's content: split at line feeds, or at NUL bytes
// when `nulSeparated`, each taken byte for byte (a carriage return or a
// space is part of the path); empty entries are skipped, and a last entry
// without a separator counts.
std::vector<std::string> splitList(const std::string& content, bool nulSeparated);

// The listed paths as inputs: each read from the current folder, and its
// record carrying the path exactly as listed.
std::vector<Input> listInputs(std::vector<std::string> paths);

// The first and one-past-last index of `shard` among `count` inputs:
// floor(count * K / N) and floor(count * (K + 1) / N). The shards are
// contiguous and in order, and their sizes differ by at most one, so their
// outputs concatenated in shard order are the output of one whole run.
std::pair<size_t, size_t> shardBounds(size_t count, Shard shard);

// The inputs of a whole run over the options' folder (its tree with
// "--recursive") or list (whatever "--shard" says), in record order, or
// false with the message (status 1) when the list or the folder cannot be
// read. A regular file (links followed) in the folder's place is read as a
// list of that one path would be. In folder mode `folder` holds the open
// folder that the inputs are read from, which must outlive them, and
// `folders` the folders it lists (the one, or the tree's); otherwise
// `folder` stays unopened and `folders` empty.
bool selectInputs(const Options& options, Folder* folder, std::vector<Input>* inputs,
                  std::vector<FolderId>* folders, std::string* error);

// Keeps only the inputs of `shard`.
void keepShard(std::vector<Input>* inputs, Shard shard);

// True when a listed path holds a NUL byte: it names no file, since the
// system would read it only up to that byte.
bool holdsNul(const Input& input);

// True when a run over `inputs` would read the file at `file`: the same
// file as one of them when it exists (device and inode, links followed),
// else the same path once made absolute as a listed one, or an image name
// (by isImageName with `suffixes`) in one of the listed `folders` (none
// with a list), where a later listing would find it.
bool holdsFile(const std::vector<Input>& inputs, const std::string& file,
               const std::vector<FolderId>& folders, const std::vector<std::string>& suffixes);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_SELECTION_H_
