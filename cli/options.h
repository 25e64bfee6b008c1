// The command line, read once into one value that the rest of the run is
// handed. "The arguments one by one" in doc/brindlow-ocr.1 is the
// reference; cli/options_test.cc checks it argument by argument.
#ifndef BRINDLOW_CLI_OPTIONS_H_
#define BRINDLOW_CLI_OPTIONS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "recognition/read_mode.h"

namespace brindlow {

// The line written (with the reason before it, if any) when the arguments
// cannot be used.
extern const char kUsageLine[];

// The worker CPU time one image may take by default: over forty times the
// slowest image of the benchmark folders under the sanitizer build on two
// CPUs (bench/image-times) and many times a 48 MP photo's, so that only
// images the engine cannot finish meet it.
constexpr double kDefaultTimeLimitSeconds = 60;

// Largest N of "--shard=K/N": N * N stays well inside 64 bits, so the
// shard bounds need no wider arithmetic.
constexpr size_t kMaxShards = 1000000000;

enum class Action {
  read,     // read the selection
  help,     // "--help" or "-h" as the first argument
  version,  // "--version" or "-V" as the first argument
};

// "--shard=K/N": the K-th (from 0) of N contiguous runs of the selection.
struct Shard {
  size_t index = 0;
  size_t count = 1;  // 1: the whole selection
};

struct Options {
  Action action = Action::read;
  // The first argument, as given: a folder, or a file read alone; empty
  // with a list.
  std::string folder;
  bool recursive = false;  // "--recursive", "-r": the folder's whole tree
  // "--files-from=LIST": the inputs are the paths listed in LIST ("-" for
  // standard input), one a line, or NUL-separated with "-0"/"--null".
  bool fromList = false;
  std::string list;
  bool nulSeparated = false;
  ReadMode mode;
  // From "--jobs": -1 reads one image at a time on the main thread, 0 starts
  // one worker per usable CPU, N starts N.
  int jobs = -1;
  bool progress = false;  // "--progress"
  bool boxes = false;     // "--boxes": each record lists its lines with their boxes
  bool why = false;       // "--why": the record of an image not read says why
  // "--ext=LIST": the suffixes a folder's images end in (lower case, without
  // the dot), compared without case; empty: ".png" and ".jpg", with case.
  std::vector<std::string> extensions;
  Shard shard;
  std::string output;  // "--output=FILE"; empty: standard output
  bool resume = false;  // "--resume": go on with FILE where it stopped
  // "--time-limit=SECONDS": the worker CPU seconds one image may take
  // before it is given up (its record empty); 0 for no limit.
  double timeLimitSeconds = kDefaultTimeLimitSeconds;
};

// The outcome of reading the arguments: the options, or why they cannot be
// used (status 2 with the usage line).
struct ParsedArguments {
  bool ok = false;
  Options options;
  // When not ok: the reason, e.g. "brindlow-ocr: --shard: expected K/N with
  // 0 <= K < N", or empty when there is no input at all (the usage line
  // alone is the message then).
  std::string error;
};

// True when some entry of `args` equals `flag` exactly (case-sensitive).
bool hasArgument(const std::vector<std::string>& args, const std::string& flag);

// Reads the whole argument list (the program path at index 0). The first
// argument is the folder, whatever it looks like, except "--help", "-h",
// "--version" and "-V" there, and except when "--files-from" is given (then
// an argument that does not start with "-" is a folder too many). The
// flags are looked for in every argument, the folder's place included;
// "--jobs" and "-j" take the next argument as their count when it is all
// digits. Any other argument is ignored.
ParsedArguments parseArguments(const std::vector<std::string>& args);

// The short help "--help" prints: the usage line, one line per flag, and
// where the manual is.
std::string helpText();

}  // namespace brindlow

#endif  // BRINDLOW_CLI_OPTIONS_H_
