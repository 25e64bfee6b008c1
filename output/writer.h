// Writing the record lines: each record goes out as one write() of the whole
// line as soon as it is its turn (on a blocking pipe, one of at most
// PIPE_BUF bytes at a time, all a pipe keeps whole anyway), so a reader, a
// signal or another writer on the same pipe sees only whole records, and the
// first failed write is reported at the record that met it. A write that waits for a slow reader
// can watch a descriptor too (the run's signals), so that waiting never
// makes the run deaf to them.
#ifndef BRINDLOW_OUTPUT_WRITER_H_
#define BRINDLOW_OUTPUT_WRITER_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace brindlow {

// Writes all `size` bytes of `data` to `fd`: on a short write it goes on with
// the rest, it retries a write or a wait cut short by a signal (EINTR), and on
// a non-blocking descriptor it waits with poll() until `fd` can take more
// (EAGAIN) instead of failing. Returns 0 once every byte is written, or the
// errno of the failure; a write() that takes no byte of a non-empty request
// fails with EIO rather than spinning. `size` 0 returns 0 without a write()
// call, so it never probes `fd`. `*written`, when given, is set to the count
// of bytes written, on failure too.
int writeAll(int fd, const char* data, size_t size, size_t* written = nullptr);

// Where the records go. Made by openOutput; changed only by the record
// writes below.
struct Output {
  int fd = -1;
  // A regular file opened without O_APPEND: its records are written at a
  // known offset, so a half-written one can be cut off again.
  bool cutsBack = false;
  off_t startSize = 0;  // the file's size when the run began
  off_t recordEnd = 0;  // the offset just past the last whole record
  // A blocking descriptor that is no regular file (a pipe, a terminal, a
  // socket), shared with whoever started the run so it stays blocking: a
  // write waits for room with poll() first, then writes no more than
  // PIPE_BUF bytes, which a pipe with room takes without blocking.
  bool waitsFirst = false;
  std::string record;  // the record in flight, line feed included
  size_t sent = 0;     // the bytes of it written so far
};

// Looks at `fd` once, before the first record. Never fails: a descriptor it
// cannot look at (closed, say) is taken as a stream, and its first write
// reports the reason.
Output openOutput(int fd);

// What a record write that waits for its reader also watches.
struct WriteWatch {
  int wakeFd = -1;     // the wait ends once this turns readable (a signal came); -1: none
  int timeoutMs = -1;  // the most the call waits in all; -1: no bound
};

enum class WriteEnd {
  done,      // the whole record is written
  failed,    // a write failed: `error`
  woken,     // `wakeFd` turned readable while the reader was waited for
  timedOut,  // the reader took too little within `timeoutMs`
};

struct WriteResult {
  WriteEnd end = WriteEnd::done;
  int error = 0;
};

// Writes `line` and a line feed in one write() where the system takes it
// whole (a pipe always does up to PIPE_BUF bytes, a regular file opened with
// O_APPEND does at any size), waiting for a slow reader as long as it
// takes. Returns 0, or the errno of the failed write.
// On failure a regular file opened without O_APPEND is first cut back to the
// end of the last whole record, never below its size at the start, so it
// ends with a whole record (or as it was) and not half of one.
int writeRecord(Output& output, const std::string& line);

// As writeRecord, but a wait for the reader also ends on `watch`: then the
// record stays in flight (`output.sent` of its bytes written; 0 when none
// went out) and finishRecord goes on with it.
WriteResult writeRecord(Output& output, const std::string& line, const WriteWatch& watch);
WriteResult finishRecord(Output& output, const WriteWatch& watch);

}  // namespace brindlow

#endif  // BRINDLOW_OUTPUT_WRITER_H_
