/*
 * Checks how an argument list becomes an Options value, through the functions that search, parse
 * and describe the command line. The bulk is one table whose rows pair the arguments with either a
 * short text of the resulting options or the exact error message. That text comes from summary(),
 * which names only what differs from a run on the folder "shots", so a row also fails when an
 * argument disturbs another option that summary() shows. Separate tests cover the search for a
 * flag, the default time limit and the help text.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

namespace brindlow {
namespace {

using Args = std::vector<std::string>;

// The match is on whole entries: a value after "=", a missing dash, another case or a space beside
// the flag is enough to miss. Index 0 gets no exception, so a caller that passes the program path
// has it searched too.
TEST(HasArgument, WholeEntryCaseSensitiveAnywhere) {
  struct Case {
    Args args;
    // The expected results for "--digits" and "--lines"; both are asked of each list, so one flag
    // cannot pass for the other.
    bool digits, lines;
  };
  const Case cases[] = {
      {{"brindlow-ocr", "shots"}, false, false},
      {{"brindlow-ocr", "shots", "--digits"}, true, false},
      {{"brindlow-ocr", "shots", "--lines", "--digits", "--lines"}, true, true},
      {{"brindlow-ocr", "--digits"}, true, false},            // the folder's place counts
      {{"brindlow-ocr", "--lines", "shots"}, false, true},
      {{"--digits", "shots"}, true, false},                   // so does the program path
      {{"brindlow-ocr", "shots", "--Digits", "-digits", "--digits=1", "--line"}, false, false},
      {{"brindlow-ocr", "shots", " --lines", "--lines "}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasArgument(c.args, "--digits"), c.digits);
    EXPECT_EQ(hasArgument(c.args, "--lines"), c.lines);
  }
}

// What one argument of "The arguments one by one" (doc/brindlow-ocr.1) leaves in
// the options, as text: only what differs from a plain "shots" run.
std::string summary(const Options& o) {
  // Jobs and the time limit have defaults other than zero, so they are compared with a default
  // Options and follow the header if it changes.
  const Options plain;
  std::string s;
  // Parts are joined by one space in the order of the checks below, not of the arguments: "--why
  // --boxes" still shows as "boxes why". A new check must keep to the place its rows expect.
  auto add = [&s](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
  if (o.action == Action::help) return "help";
  if (o.action == Action::version) return "version";
  // Compared with the name the rows use, not with the default, which is empty. A run from a list
  // therefore starts with a bare "folder=", as in "folder= list=l".
  if (o.folder != "shots") add("folder=" + o.folder);
  if (o.fromList) add("list=" + o.list);
  if (o.nulSeparated) add("nul");
  if (o.mode.digits) add("digits");
  if (o.mode.asLines) add("lines");
  // The default of -1 prints nothing, while 0 is a setting of its own: "--jobs" without a count
  // shows as "jobs=0".
  if (o.jobs != plain.jobs) add("jobs=" + std::to_string(o.jobs));
  if (o.progress) add("progress");
  if (o.boxes) add("boxes");
  if (o.why) add("why");
  if (o.recursive) add("recursive");
  // The suffixes are shown as stored, so "--ext=png,JPG,.jpeg" giving "ext=png,jpg,jpeg" checks
  // the lower case and the dropped dot as well.
  if (!o.extensions.empty()) {
    std::string list;
    for (const std::string& e : o.extensions) list += (list.empty() ? "" : ",") + e;
    add("ext=" + list);
  }
  // A count of 1 is the whole selection, so "--shard=0/1" shows nothing, just like no flag.
  if (o.shard.count != 1) add("shard=" + std::to_string(o.shard.index) + "/" + std::to_string(o.shard.count));
  if (!o.output.empty()) add("output=" + o.output);
  if (o.resume) add("resume");
  // std::to_string writes a double with six decimals, hence "time=2.500000" for 2.5. No limit (0)
  // differs from the default and shows as "time=0.000000".
  if (o.timeLimitSeconds != plain.timeLimitSeconds) add("time=" + std::to_string(o.timeLimitSeconds));
  return s;
}

// Messages are compared whole, prefix included, so a change of wording in the parser has to be
// made here too.
const char kJobs[] = "brindlow-ocr: --jobs: expected a number from 0 to 1024";
const char kShard[] = "brindlow-ocr: --shard: expected K/N with 0 <= K < N";
const char kTime[] = "brindlow-ocr: --time-limit: expected a number of seconds, 0 for no limit";
const char kOutput[] = "brindlow-ocr: --output: expected --output=FILE";
const char kExt[] =
    "brindlow-ocr: --ext: expected --ext=LIST, suffixes separated by commas (png,jpg,jpeg)";
const char kExtHeic[] =
    "brindlow-ocr: --ext: .heic is not a format the decoder reads (png, jpg, jpeg, tif, tiff, "
    "bmp, gif, webp, pnm, pbm, pgm, ppm, jp2)";
// Its row passes "PDF" in capitals: the message names the suffix in lower case, and only the one
// refused, not the "png" before it.
const char kExtPdf[] =
    "brindlow-ocr: --ext: .pdf is not a format the decoder reads (png, jpg, jpeg, tif, tiff, "
    "bmp, gif, webp, pnm, pbm, pgm, ppm, jp2)";
const char kList[] = "brindlow-ocr: --files-from: expected --files-from=LIST (- for standard input)";

// The arguments one by one: each form, what it sets (or the error, status 2).
TEST(ParseArguments, TheTableOfArguments) {
  // Each row sets exactly one of the two pointers, and the loop chooses its branch by `error`. An
  // empty `error` is thus still a refusal, while an empty `options` is an accepted run with
  // nothing changed.
  struct Row {
    Args args;  // after the program path
    const char* options;  // summary() when accepted
    const char* error;    // nullptr when accepted; "" for the usage line alone
  };
  // The rows tell apart a flag accepted, an unknown argument ignored and a known flag refused for
  // its value. Limits are tried on both sides: 1024 and 1025 jobs, 1000000000 and 1000000001
  // shards. The twenty-digit job count is larger than 64 bits can hold, so a parser that let it
  // wrap would fail here.
  const Row rows[] = {
      // No input at all: the usage line alone.
      {{}, nullptr, ""},
      {{"shots"}, "", nullptr},
      // Help and version, as the first argument only.
      {{"--help"}, "help", nullptr},
      {{"-h"}, "help", nullptr},
      {{"--version"}, "version", nullptr},
      {{"-V"}, "version", nullptr},
      {{"--help", "--shard=9/1"}, "help", nullptr},  // nothing after it is looked at
      {{"shots", "--help"}, "", nullptr},            // later: an ignored argument
      {{"shots", "-V"}, "", nullptr},
      {{"./--help"}, "folder=./--help", nullptr},
      {{"--HELP"}, "folder=--HELP", nullptr},
      // The folder's place holds the folder, whatever it looks like.
      {{"--lines", "shots"}, "folder=--lines lines", nullptr},
      {{"shots", "--digits", "--lines", "--progress", "--other", "x"}, "digits lines progress", nullptr},
      {{"shots", "--boxes"}, "boxes", nullptr},
      {{"shots", "--why", "--boxes"}, "boxes why", nullptr},
      // --ext=LIST: the formats the decoder reads, any case, a dot or not.
      {{"shots", "--ext=png,JPG,.jpeg"}, "ext=png,jpg,jpeg", nullptr},
      {{"shots", "--ext=tif,tiff,bmp,gif,webp,pnm,pbm,pgm,ppm,jp2"},
       "ext=tif,tiff,bmp,gif,webp,pnm,pbm,pgm,ppm,jp2", nullptr},
      {{"shots", "--ext=png", "--ext=jpg"}, "ext=jpg", nullptr},
      {{"shots", "--ext=heic"}, nullptr, kExtHeic},
      {{"shots", "--ext=png,PDF"}, nullptr, kExtPdf},
      {{"shots", "--ext="}, nullptr, kExt},
      {{"shots", "--ext=png,"}, nullptr, kExt},
      {{"shots", "--ext=png,,jpg"}, nullptr, kExt},
      {{"shots", "--ext=."}, nullptr, kExt},
      {{"shots", "--ext", "png"}, nullptr, R"(brindlow-ocr: --ext: write --ext=LIST (one argument, with "="))"},
      {{"--boxes", "shots"}, "folder=--boxes boxes", nullptr},
      // --recursive, -r: the folder's tree.
      {{"shots", "--recursive"}, "recursive", nullptr},
      {{"shots", "-r", "--why"}, "why recursive", nullptr},
      {{"-r", "shots"}, "folder=-r recursive", nullptr},
      {{"shots", "-R", "--recurse", "-rf"}, "", nullptr},  // unknown: ignored
      {{"--files-from=l", "-r"}, "folder= list=l recursive", nullptr},
      // --jobs in its three forms, and -j.
      {{"shots", "--jobs"}, "jobs=0", nullptr},
      {{"shots", "--jobs", "4"}, "jobs=4", nullptr},
      {{"shots", "-j", "4"}, "jobs=4", nullptr},
      {{"shots", "--jobs=4"}, "jobs=4", nullptr},
      {{"shots", "-j4"}, "jobs=4", nullptr},
      {{"shots", "--jobs=0"}, "jobs=0", nullptr},
      {{"shots", "--jobs=0004"}, "jobs=4", nullptr},
      {{"shots", "--jobs=1024"}, "jobs=1024", nullptr},
      {{"shots", "-j"}, "jobs=0", nullptr},
      {{"shots", "--jobs", "x4"}, "jobs=0", nullptr},  // not all digits: not its count
      {{"shots", "--jobs", "-1"}, "jobs=0", nullptr},
      {{"shots", "--jobs=2", "--jobs=3"}, "jobs=3", nullptr},  // the last counts
      {{"shots", "-jx"}, "", nullptr},                          // unknown: ignored
      {{"shots", "--jobs="}, nullptr, kJobs},
      {{"shots", "--jobs=x"}, nullptr, kJobs},
      {{"shots", "--jobs=-1"}, nullptr, kJobs},
      {{"shots", "--jobs=1025"}, nullptr, kJobs},
      {{"shots", "--jobs=99999999999999999999"}, nullptr, kJobs},
      {{"shots", "--jobs", "1025"}, nullptr, kJobs},
      {{"shots", "-j", "99999"}, nullptr, kJobs},
      // --shard=K/N.
      {{"shots", "--shard=0/1"}, "", nullptr},
      {{"shots", "--shard=2/7"}, "shard=2/7", nullptr},
      {{"shots", "--shard=999999999/1000000000"}, "shard=999999999/1000000000", nullptr},
      // A value after a space: how to write the flag instead.
      {{"shots", "--shard"}, nullptr, R"(brindlow-ocr: --shard: write --shard=K/N (one argument, with "="))"},
      {{"shots", "--shard", "1/2"}, nullptr, R"(brindlow-ocr: --shard: write --shard=K/N (one argument, with "="))"},
      {{"shots", "--shard="}, nullptr, kShard},
      {{"shots", "--shard=3/3"}, nullptr, kShard},
      {{"shots", "--shard=0/0"}, nullptr, kShard},
      {{"shots", "--shard=1"}, nullptr, kShard},
      {{"shots", "--shard=-1/3"}, nullptr, kShard},
      {{"shots", "--shard=1/3x"}, nullptr, kShard},
      {{"shots", "--shard=/3"}, nullptr, kShard},
      {{"shots", "--shard=0/1000000001"}, nullptr, kShard},
      // --time-limit=SECONDS.
      {{"shots", "--time-limit=30"}, "time=30.000000", nullptr},
      {{"shots", "--time-limit=2.5"}, "time=2.500000", nullptr},
      {{"shots", "--time-limit=0"}, "time=0.000000", nullptr},
      {{"shots", "--time-limit", "5"}, nullptr,
       R"(brindlow-ocr: --time-limit: write --time-limit=SECONDS (one argument, with "="))"},
      {{"shots", "--time-limit="}, nullptr, kTime},
      {{"shots", "--time-limit=-1"}, nullptr, kTime},
      {{"shots", "--time-limit=1e3"}, nullptr, kTime},
      {{"shots", "--time-limit=1.2.3"}, nullptr, kTime},
      {{"shots", "--time-limit=inf"}, nullptr, kTime},
      {{"shots", "--time-limit=."}, nullptr, kTime},
      // --output=FILE and --resume.
      {{"shots", "--output=out.jsonl"}, "output=out.jsonl", nullptr},
      {{"shots", "--output=out.jsonl", "--resume"}, "output=out.jsonl resume", nullptr},
      {{"shots", "--output", "F"}, nullptr, R"(brindlow-ocr: --output: write --output=FILE (one argument, with "="))"},
      {{"shots", "--output="}, nullptr, kOutput},
      {{"shots", "--resume"}, nullptr, "brindlow-ocr: --resume: needs --output=FILE"},
      // --files-from=LIST: no folder argument then.
      {{"--files-from=list.txt"}, "folder= list=list.txt", nullptr},
      {{"--files-from=-"}, "folder= list=-", nullptr},
      {{"--files-from=-", "-0"}, "folder= list=- nul", nullptr},
      {{"--null", "--files-from=l", "--jobs", "3", "--lines"}, "folder= list=l nul lines jobs=3", nullptr},
      {{"--files-from=l", "shots"}, nullptr,
       "brindlow-ocr: --files-from: the inputs come from the list, so shots cannot be a folder as well"},
      {{"shots", "--files-from=l"}, nullptr,
       "brindlow-ocr: --files-from: the inputs come from the list, so shots cannot be a folder as well"},
      {{"--files-from", "list"}, nullptr,
       R"(brindlow-ocr: --files-from: write --files-from=LIST (one argument, with "="))"},
      {{"--files-from="}, nullptr, kList},
      {{"shots", "-0"}, "nul", nullptr},  // without a list: nothing to split
  };
  for (const Row& row : rows) {
    // parseArguments expects the program path at index 0, which the rows leave out.
    Args args = {"brindlow-ocr"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    std::string shown;
    for (const std::string& a : row.args) shown += " " + a;
    ParsedArguments parsed = parseArguments(args);
    // This tests the pointer, not the text, so the row without arguments, whose error is "", comes
    // here too.
    if (row.error) {
      EXPECT_FALSE(parsed.ok) << shown;
      EXPECT_EQ(parsed.error, row.error) << shown;
    } else {
      // A refused parse has no options worth comparing, so this ends the test at that row. The
      // EXPECT checks only record a failure and let the remaining rows run.
      ASSERT_TRUE(parsed.ok) << shown << ": " << parsed.error;
      EXPECT_EQ(summary(parsed.options), row.options) << shown;
    }
  }
}

// summary() leaves out a time limit equal to that of a default Options, so the table never states
// the value. This ties the parsed result to the constant itself.
TEST(ParseArguments, TimeLimitHasItsDefault) {
  ParsedArguments parsed = parseArguments({"brindlow-ocr", "shots"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.options.timeLimitSeconds, kDefaultTimeLimitSeconds);
}

TEST(HelpText, UsageFirstThenEveryFlagThenTheManual) {
  const std::string help = helpText();
  // rfind from position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(help.rfind(kUsageLine, 0), 0u);
  // Each is looked for as a substring anywhere in the help, so the text around a flag can change
  // freely, but the forms with a value, such as "--shard=K/N", must stay as spelled.
  for (const char* flag : {"--digits", "--lines", "--jobs", "-j N", "--files-from=LIST", "--null",
                           "-0", "--shard=K/N", "--output=FILE", "--resume", "--time-limit",
                           "--progress", "--help", "--version", "-V"}) {
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
  EXPECT_NE(help.find("man brindlow-ocr"), std::string::npos);
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace brindlow
