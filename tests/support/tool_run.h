// Test support: runs the built tool as a user would and collects what it
// prints, for the end-to-end tests.
#ifndef BRINDLOW_TESTS_SUPPORT_TOOL_RUN_H_
#define BRINDLOW_TESTS_SUPPORT_TOOL_RUN_H_

#include <filesystem>
#include <string>
#include <vector>

namespace brindlow {
namespace test {

struct ToolRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

enum class Stdout { kPipe, kDevFull, kClosed };

// The fixture folder and the binaries under test.
std::filesystem::path testdataDir();
const char* toolBinary();

// Runs `binary` with `args` (argv[0] is the binary itself) in `cwd`, with
// standard input on /dev/null, and waits for it.
ToolRun runTool(const std::vector<std::string>& args,
                const std::filesystem::path& cwd = std::filesystem::current_path(),
                Stdout mode = Stdout::kPipe, const char* binary = toolBinary());

// The reading modes a hostile case is run in: each flag set alone, one at a
// time and with workers.
std::vector<std::vector<std::string>> modeFlagSets();

// The flags as a test message shows them: "[--jobs=3 --lines]".
std::string describe(const std::vector<std::string>& flags);

// The tool on `folder` with `flags`; with a prefix (a command that runs
// another, such as setpriv) the tool runs under it.
ToolRun runOn(const std::filesystem::path& folder, const std::vector<std::string>& flags,
              const std::vector<std::string>& prefix = {});

// Standard output split at line feeds; a last line without one is marked.
std::vector<std::string> outputLines(const std::string& out);

struct Record {
  std::string file;
  std::string text;
  double conf = 0;
};

// Parses every line as a record with exactly "file", "text" and "conf";
// a line that is not one fails the current test.
std::vector<Record> parseRecords(const std::string& out);

// A fresh folder under the temporary directory, removed with its contents.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path / name; }

  std::filesystem::path path;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
void copyFixture(const std::string& fixture, const std::filesystem::path& to);

}  // namespace test
}  // namespace brindlow

#endif  // BRINDLOW_TESTS_SUPPORT_TOOL_RUN_H_
