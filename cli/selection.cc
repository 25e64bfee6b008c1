/*
 * Turns the options into the inputs of a run: the paths of a list, the images of a folder or its
 * tree, or one file named in the folder's place. selectInputs makes that choice and also hands
 * back the folder and the identities of the folders listed. Folder inputs are relative to the
 * folder's descriptor, which must stay open while they are used. keepShard cuts the inputs to one
 * contiguous run, and holdsFile tells whether a given file is among them or would be once created.
 */
#include "cli/selection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/folder.h"

namespace brindlow {
namespace {

// The whole content of `fd`, or false with errno's reason.
bool readWhole(int fd, std::string* content, int* error) {
  char buffer[65536];
  // A read may return less than the buffer holds, so only 0 means the end, and one interrupted by
  // a signal is tried again.
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content->append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      *error = errno;
      return false;
    }
  }
}

bool readList(const std::string& list, bool nulSeparated, std::vector<std::string>* paths,
              std::string* error) {
  const bool standardInput = list == "-";
  int fd = standardInput ? STDIN_FILENO : ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
  std::string content;
  // Taken right after open, before another call can change errno; readWhole replaces it when a
  // read fails.
  int reason = errno;
  bool ok = fd >= 0 && readWhole(fd, &content, &reason);
  if (fd >= 0 && !standardInput) ::close(fd);
  if (!ok) {
    *error = "brindlow-ocr: cannot read list: " + (standardInput ? "standard input" : list) +
             ": " + std::strerror(reason);
    return false;
  }
  *paths = splitList(content, nulSeparated);
  return true;
}

// Works on the text alone, so it serves paths that do not exist; symbolic links are not resolved.
std::string absoluteForm(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

}  // namespace

std::vector<Input> folderInputs(int dirFd, const std::vector<std::string>& names) {
  std::vector<Input> inputs;
  inputs.reserve(names.size());
  for (const std::string& name : names) inputs.push_back({dirFd, name, name});
  return inputs;
}

// An entry with an error stays an input and carries the error along, so it keeps its place in the
// selection.
std::vector<Input> treeInputs(int dirFd, const std::vector<TreeEntry>& entries) {
  std::vector<Input> inputs;
  inputs.reserve(entries.size());
  for (const TreeEntry& entry : entries) inputs.push_back({dirFd, entry.path, entry.path, entry.error});
  return inputs;
}

// Empty entries are dropped: "a\n\nb\n" gives "a" and "b". A last entry without a separator
// counts, and nothing is trimmed.
std::vector<std::string> splitList(const std::string& content, bool nulSeparated) {
  const char separator = nulSeparated ? '\0' : '\n';
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find(separator, start);
    if (end == std::string::npos) end = content.size();
    if (end > start) paths.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

std::vector<Input> listInputs(std::vector<std::string> paths) {
  std::vector<Input> inputs;
  inputs.reserve(paths.size());
  for (std::string& path : paths) {
    Input input{AT_FDCWD, std::move(path), std::string()};
    // Copied from input.path, because `path` has already been moved from.
    input.name = input.path;
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Neighbouring shards share a bound, so together they cover the selection without gap or overlap:
// 10 inputs in 3 shards are cut at 0, 3, 6 and 10.
std::pair<size_t, size_t> shardBounds(size_t count, Shard shard) {
  // count * index / shards without overflow: shards <= kMaxShards, so
  // (count % shards) * index stays below 2^60.
  auto bound = [count, &shard](size_t index) {
    return count / shard.count * index + count % shard.count * index / shard.count;
  };
  return {bound(shard.index), bound(shard.index + 1)};
}

bool selectInputs(const Options& options, Folder* folder, std::vector<Input>* inputs,
                  std::vector<FolderId>* folders, std::string* error) {
  if (options.fromList) {
    std::vector<std::string> paths;
    if (!readList(options.list, options.nulSeparated, &paths, error)) return false;
    *inputs = listInputs(std::move(paths));
    return true;
  }
  *folder = listFolder(options.folder);
  struct stat st;
  // ENOTDIR can also mean a device, or a path that runs through a file; only a regular file is
  // read alone, the rest is reported below.
  if (folder->error == ENOTDIR && ::stat(options.folder.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // "brindlow-ocr img.png": that one file, as a list of it reads it.
    *folder = Folder();
    *inputs = listInputs({options.folder});
    return true;
  }
  if (folder->error != 0) {
    *error = "brindlow-ocr: cannot read folder: " + options.folder + ": " +
             std::strerror(folder->error);
    return false;
  }
  if (options.recursive) {
    Tree tree = listTree(*folder, options.extensions);
    *inputs = treeInputs(folder->fd, tree.entries);
    *folders = std::move(tree.folders);
  } else {
    *inputs = folderInputs(folder->fd, selectImageNames(folder->entries, options.extensions));
    FolderId id;
    if (folderId(folder->fd, &id)) folders->assign(1, id);
  }
  return true;
}

void keepShard(std::vector<Input>* inputs, Shard shard) {
  // A count of 0 stops here too, before shardBounds would divide by it.
  if (shard.count <= 1) return;
  std::pair<size_t, size_t> bounds = shardBounds(inputs->size(), shard);
  // The tail goes first, since erasing the front would shift the positions bounds.second counts
  // from.
  inputs->erase(inputs->begin() + static_cast<std::ptrdiff_t>(bounds.second), inputs->end());
  inputs->erase(inputs->begin(), inputs->begin() + static_cast<std::ptrdiff_t>(bounds.first));
}

// c_str() would end such a path at the NUL, and the system would look up a different, shorter one.
bool holdsNul(const Input& input) { return input.path.find('\0') != std::string::npos; }

bool holdsFile(const std::vector<Input>& inputs, const std::string& file,
               const std::vector<FolderId>& folders, const std::vector<std::string>& suffixes) {
  struct stat target;
  // Device and inode are compared, so a link or another spelling of the same file is found.
  if (::stat(file.c_str(), &target) == 0) {
    for (const Input& input : inputs) {
      struct stat st;
      if (!holdsNul(input) && ::fstatat(input.dirFd, input.path.c_str(), &st, 0) == 0 &&
          st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
        return true;
      }
    }
    return false;
  }
  // A file not there yet is a listed path that is missing too, or an
  // image name in a listed folder, which a run that lists the folders after
  // this one made it would read.
  if (!folders.empty()) {
    const std::filesystem::path path(file);
    struct stat parent;
    const std::string parentPath = path.has_parent_path() ? path.parent_path().string() : ".";
    if (!isImageName(path.filename().string(), suffixes) || ::stat(parentPath.c_str(), &parent) != 0) {
      return false;
    }
    for (const FolderId& folder : folders) {
      if (folder.dev == parent.st_dev && folder.ino == parent.st_ino) return true;
    }
    return false;
  }
  const std::string absolute = absoluteForm(file);
  for (const Input& input : inputs) {
    // Only inputs relative to the current folder can be compared as text, since absoluteForm
    // resolves against that folder.
    if (input.dirFd == AT_FDCWD && !holdsNul(input) && absoluteForm(input.path) == absolute) {
      return true;
    }
  }
  return false;
}

}  // namespace brindlow
