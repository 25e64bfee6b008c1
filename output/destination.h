// "--output=FILE": the records go to a file that the run holds locked, and
// with "--resume" an earlier run's file is taken up where it stopped.
//
// Nothing in FILE changes before openDestination: a run that fails on its
// arguments, its inputs or its language data leaves yesterday's file as it
// was.
#ifndef BRINDLOW_OUTPUT_DESTINATION_H_
#define BRINDLOW_OUTPUT_DESTINATION_H_

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "output/record.h"
#include "output/writer.h"

namespace brindlow {

struct Destination {
  std::string path;
  bool resume = false;
  // FILE, open for reading and writing and locked (F_OFD_SETLK) until the
  // process ends; -1 while it does not exist yet, or while it is a FIFO, a
  // device or a socket (opened write-only, by openDestination only).
  int fd = -1;
  // With "--resume": the whole records already in FILE, which are those of
  // the first `done` inputs, and the bytes they take (a torn last line
  // after them is cut by openDestination).
  size_t done = 0;
  off_t keep = 0;
};

// The record name of input `index` of the run.
using NameAt = std::function<std::string(size_t index)>;

// Looks at FILE without changing it: opens it when it is a regular file,
// takes its lock, and with `resume` checks that its whole records are those
// of the first inputs of this run (`count` inputs, named by `nameAt`), in
// order, in the run's `shape`. A FIFO or a device is not opened yet. Returns "" or the message of
// a refusal (status 1): FILE cannot be opened, another run holds it, it
// does not continue this run, or "--resume" is asked of a FIFO or device.
std::string prepareDestination(Destination* destination, const std::string& path, bool resume,
                               size_t count, const NameAt& nameAt, RecordShape shape = {});

// Once everything else is known good: creates FILE if need be (and locks
// it), cuts it to the records kept (none without "--resume"), and sets
// `output` to write after them. A FIFO, a device or a socket is opened
// write-only; a FIFO with no reader is waited for until one comes or
// `wakeFd` turns readable (a signal): then `*woken` is set and nothing is
// opened. Returns "" or the message (status 1).
std::string openDestination(Destination& destination, Output* output, int wakeFd = -1,
                            bool* woken = nullptr);

// True when `line` (without its line feed) is a whole record whose "file"
// is `name`, as formatRecord writes it in `shape`: the members of that
// shape, and no other.
bool isRecordOf(const std::string& line, const std::string& name, RecordShape shape = {});

}  // namespace brindlow

#endif  // BRINDLOW_OUTPUT_DESTINATION_H_
