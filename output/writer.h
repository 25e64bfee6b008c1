// Writing the record lines: each record goes out as one write() of the whole
// line as soon as it is its turn, so a reader, a signal or another writer on
// the same pipe sees only whole records, and the first failed write is
// reported at the record that met it.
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

// Where the records go. Made by openOutput; changed only by writeRecord.
struct Output {
  int fd = -1;
  // A regular file opened without O_APPEND: its records are written at a
  // known offset, so a half-written one can be cut off again.
  bool cutsBack = false;
  off_t startSize = 0;  // the file's size when the run began
  off_t recordEnd = 0;  // the offset just past the last whole record
};

// Looks at `fd` once, before the first record. Never fails: a descriptor it
// cannot look at (closed, say) is taken as a stream, and its first write
// reports the reason.
Output openOutput(int fd);

// Writes `line` and a line feed in one write() where the system takes it
// whole (a pipe always does up to PIPE_BUF bytes, a regular file opened with
// O_APPEND does at any size). Returns 0, or the errno of the failed write.
// On failure a regular file opened without O_APPEND is first cut back to the
// end of the last whole record, never below its size at the start, so it
// ends with a whole record (or as it was) and not half of one.
int writeRecord(Output& output, const std::string& line);

}  // namespace brindlow

#endif  // BRINDLOW_OUTPUT_WRITER_H_
