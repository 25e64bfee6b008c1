/*
 * Turns the argument vector into Options, or into a refusal whose text the caller prints above the
 * usage line. parseArguments first settles help and version, then looks up the flags that carry no
 * value, then walks the arguments once for those that do, and last checks the rules that tie flags
 * together. The small readers above it each parse one value and write their result only once the
 * whole text has been accepted. Nothing here touches the file system, so a folder or list that
 * does not exist is not noticed at this stage.
 */
#include "cli/options.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "cli/jobs.h"
#include "recognition/recognize.h"

namespace brindlow {

// Ends in a line feed, unlike the error texts below: the caller adds the line feed after an error
// and then appends this line as it is.
const char kUsageLine[] = "usage: brindlow-ocr <folder> [--digits]\n";

namespace {

// The 1024 is written out here and does not follow kMaxJobs, so the two must be changed together.
const char kJobsError[] = "brindlow-ocr: --jobs: expected a number from 0 to 1024";
const char kShardError[] = "brindlow-ocr: --shard: expected K/N with 0 <= K < N";
const char kTimeLimitError[] =
    "brindlow-ocr: --time-limit: expected a number of seconds, 0 for no limit";
const char kOutputError[] = "brindlow-ocr: --output: expected --output=FILE";
const char kListError[] =
    "brindlow-ocr: --files-from: expected --files-from=LIST (- for standard input)";
const char kResumeError[] = "brindlow-ocr: --resume: needs --output=FILE";
const char kExtError[] =
    "brindlow-ocr: --ext: expected --ext=LIST, suffixes separated by commas (png,jpg,jpeg)";

// A text shorter than the prefix compares unequal, so no length check is needed first.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Empty text is refused, which is what turns down "--jobs=" and "1/" without a check of their own.
bool allDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number of at most `max`, digits only (leading zeros allowed).
bool readCount(const std::string& text, size_t max, size_t* value) {
  if (!allDigits(text)) return false;
  size_t n = 0;
  for (char c : text) {
    n = n * 10 + static_cast<size_t>(c - '0');
    // Tested after every digit, so n never grows past ten times max plus 9 and a very long number
    // cannot wrap round. With max 1024, "99999" stops at 9999, on its fourth digit.
    if (n > max) return false;
  }
  *value = n;
  return true;
}

// Zero is accepted and means the same as a bare "--jobs". The cast cannot lose anything, as the
// count is at most kMaxJobs.
bool readJobs(const std::string& text, int* jobs) {
  size_t n = 0;
  if (!readCount(text, static_cast<size_t>(kMaxJobs), &n)) return false;
  *jobs = static_cast<int>(n);
  return true;
}

// "K/N" with 0 <= K < N <= kMaxShards.
bool readShard(const std::string& text, Shard* shard) {
  // Split at the first slash: "1/2/3" leaves "2/3" as the count, which is not all digits and is
  // refused. "0/1" passes; "3/3" and "0/0" fail because the index must be below the count.
  size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  Shard s;
  if (!readCount(text.substr(0, slash), kMaxShards, &s.index) ||
      !readCount(text.substr(slash + 1), kMaxShards, &s.count) || s.index >= s.count) {
    return false;
  }
  *shard = s;
  return true;
}

// Seconds as digits with at most one decimal point ("30", "2.5", "0"): no
// sign, no exponent, nothing after.
bool readSeconds(const std::string& text, double* seconds) {
  size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  // A point may stand first or last (".5", "5."), but not alone. Fifteen digits, leading zeros
  // included, keep a whole number below 2^53, where a double holds it exactly.
  if (digits == 0 || points > 1 || digits > 15) return false;
  // The locale is never set, so strtod reads "." as the decimal point.
  *seconds = std::strtod(text.c_str(), nullptr);
  return true;
}

// The suffixes the recogniser reads, as a message lists them.
std::string readableList() {
  std::string list;
  for (const std::string& suffix : readableSuffixes()) list += (list.empty() ? "" : ", ") + suffix;
  return list;
}

// "png,JPG,.jpeg": each suffix lower case, without its dot. False with the
// message when the list is empty, holds an empty suffix, or names one the
// recogniser does not read.
bool readExtensions(const std::string& text, std::vector<std::string>* suffixes,
                    std::string* error) {
  std::vector<std::string> read;
  size_t start = 0;
  while (true) {
    // Without a further comma, find gives npos and min turns that into the text's end, which marks
    // the last suffix. For "png,.JPG" the rounds take 0 to 3, then 4 to 8.
    const size_t comma = std::min(text.find(',', start), text.size());
    std::string suffix = text.substr(start, comma - start);
    // Just one dot is dropped, so "..png" becomes ".png" and is refused below as unreadable.
    if (!suffix.empty() && suffix[0] == '.') suffix.erase(0, 1);
    for (char& c : suffix) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Catches an empty list, a doubled comma and a trailing one: after "png," the next start
    // equals the text's size, and substr returns an empty string there.
    if (suffix.empty()) {
      *error = kExtError;
      return false;
    }
    const std::vector<std::string>& readable = readableSuffixes();
    if (std::find(readable.begin(), readable.end(), suffix) == readable.end()) {
      *error = "brindlow-ocr: --ext: ." + suffix + " is not a format the decoder reads (" +
               readableList() + ")";
      return false;
    }
    read.push_back(suffix);
    if (comma == text.size()) break;
    start = comma + 1;
  }
  *suffixes = std::move(read);
  return true;
}

// A flag that takes its value after "=" given alone ("--shard 1/2"): how
// to write it, e.g. "brindlow-ocr: --shard: write --shard=K/N (one
// argument, with "=")".
std::string writeWithValue(const std::string& flag, const char* value) {
  return "brindlow-ocr: " + flag + ": write " + flag + "=" + value + " (one argument, with \"=\")";
}

// An empty error is a valid refusal: the caller then prints the usage line alone.
ParsedArguments refused(const std::string& error) {
  ParsedArguments parsed;
  parsed.error = error;
  return parsed;
}

}  // namespace

bool hasArgument(const std::vector<std::string>& args, const std::string& flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

ParsedArguments parseArguments(const std::vector<std::string>& args) {
  if (args.size() < 2) return refused("");
  ParsedArguments parsed;
  Options& options = parsed.options;
  const std::string& first = args[1];
  // Recognised only as the first argument, and before anything else is parsed, so a malformed flag
  // later on cannot keep the help from being shown.
  if (first == "--help" || first == "-h" || first == "--version" || first == "-V") {
    options.action = first == "--help" || first == "-h" ? Action::help : Action::version;
    parsed.ok = true;
    return parsed;
  }
  // The flags without a value count anywhere, the program path included.
  options.mode.digits = hasArgument(args, "--digits");
  options.mode.asLines = hasArgument(args, "--lines");
  options.progress = hasArgument(args, "--progress");
  options.boxes = hasArgument(args, "--boxes");
  options.why = hasArgument(args, "--why");
  options.recursive = hasArgument(args, "--recursive") || hasArgument(args, "-r");

  // The arguments taken as a flag's value are no folder.
  std::vector<bool> taken(args.size(), false);
  // A valued flag given twice is checked both times and the later value stands. An argument that
  // matches no branch is passed over.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--jobs" || arg == "-j") {
      options.jobs = 0;
      // The next argument is the value only if it is all digits: "--jobs 4" takes it, while in
      // "--jobs photos" the count stays 0 and "photos" is left alone. All digits but above the
      // limit, as in "--jobs 2000", is refused rather than treated as a name.
      if (i + 1 < args.size() && allDigits(args[i + 1])) {
        if (!readJobs(args[i + 1], &options.jobs)) return refused(kJobsError);
        // Marks the value and steps over it, so that the check for stray folders does not mistake
        // the 4 of "-j 4" for one.
        taken[++i] = true;
      }
    } else if (startsWith(arg, "--jobs=")) {
      // The number passed to substr here and in the branches below is the length of the prefix
      // just matched, "=" included; it must change with the flag's spelling.
      if (!readJobs(arg.substr(7), &options.jobs)) return refused(kJobsError);
    } else if (startsWith(arg, "-j") && allDigits(arg.substr(2))) {
      if (!readJobs(arg.substr(2), &options.jobs)) return refused(kJobsError);
    } else if (arg == "--shard") {
      return refused(writeWithValue(arg, "K/N"));
    } else if (startsWith(arg, "--shard=")) {
      if (!readShard(arg.substr(8), &options.shard)) return refused(kShardError);
    } else if (arg == "--time-limit") {
      return refused(writeWithValue(arg, "SECONDS"));
    } else if (startsWith(arg, "--time-limit=")) {
      if (!readSeconds(arg.substr(13), &options.timeLimitSeconds)) return refused(kTimeLimitError);
    } else if (arg == "--output") {
      return refused(writeWithValue(arg, "FILE"));
    } else if (startsWith(arg, "--output=")) {
      if (arg.size() == 9) return refused(kOutputError);
      options.output = arg.substr(9);
    } else if (arg == "--files-from") {
      return refused(writeWithValue(arg, "LIST"));
    } else if (startsWith(arg, "--files-from=")) {
      if (arg.size() == 13) return refused(kListError);
      options.fromList = true;
      options.list = arg.substr(13);
    } else if (arg == "--ext") {
      return refused(writeWithValue(arg, "LIST"));
    } else if (startsWith(arg, "--ext=")) {
      std::string error;
      if (!readExtensions(arg.substr(6), &options.extensions, &error)) return refused(error);
    } else if (arg == "--resume") {
      options.resume = true;
    } else if (arg == "-0" || arg == "--null") {
      options.nulSeparated = true;
    }
  }
  // Waits until the loop is over because "--resume" may stand before "--output=FILE".
  if (options.resume && options.output.empty()) return refused(kResumeError);
  if (!options.fromList) {
    options.folder = first;
  } else {
    // Starts at 1 to leave out the program path. A lone "-" counts as a flag here and is not
    // refused.
    for (size_t i = 1; i < args.size(); ++i) {
      if (!taken[i] && !args[i].empty() && args[i][0] != '-') {
        return refused("brindlow-ocr: --files-from: the inputs come from the list, so " +
                       args[i] + " cannot be a folder as well");
      }
    }
  }
  parsed.ok = true;
  return parsed;
}

std::string helpText() {
  return std::string(kUsageLine) +
         "       brindlow-ocr --files-from=LIST [FLAG...]\n"
         "Reads the text of every .png and .jpg file in <folder>, in name order, and\n"
         "writes one JSON line per image: {\"file\":...,\"text\":...,\"conf\":...}.\n"
         "A file in the folder's place is read alone.\n"
         "\n"
         "  --digits             English only, no dictionaries: numbers, scores, codes\n"
         "  --lines              keep the line structure (lines joined with line feeds)\n"
         "  --boxes              add each line's text, conf and box in pixels (\"lines\")\n"
         "  --why                a record of an image not read says why (\"error\")\n"
         "  --jobs[=N], -j N     N workers in parallel; alone: one per CPU\n"
         "  --ext=LIST           a folder's images end in these suffixes, any case\n"
         "                       (--ext=png,jpg,jpeg,tif,tiff,bmp,gif,webp)\n"
         "  -r, --recursive      the folders below <folder> too (\"file\": path below it)\n"
         "  --files-from=LIST    read the paths listed in LIST (- for standard input),\n"
         "                       one a line, instead of a folder\n"
         "  -0, --null           the list is NUL-separated\n"
         "  --shard=K/N          only the K-th (from 0) of N equal runs of the inputs\n"
         "  --output=FILE        write the records to FILE instead of standard output\n"
         "  --resume             go on with FILE where an earlier run stopped\n"
         "  --time-limit=SECONDS longest time one image may take (0: no limit)\n"
         "  --progress           a progress line on standard error, on a terminal\n"
         "  -h, --help           this help (as the first argument)\n"
         "  -V, --version        the versions, the language data and the models\n"
         "\n"
         "Only the first folder is read: other arguments that are no flag are ignored\n"
         "(brindlow-ocr a b reads a alone).\n"
         "The manual: man brindlow-ocr (in the source tree: man -l doc/brindlow-ocr.1).\n";
}

}  // namespace brindlow
