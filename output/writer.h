// Buffered writing of record lines to standard output, with every failed
// write noticed: a lost record must never end in success.
#ifndef BRINDLOW_OUTPUT_WRITER_H_
#define BRINDLOW_OUTPUT_WRITER_H_

#include <string>

namespace brindlow {

// Appends `line` and a line feed to the output buffer, flushing it when it
// fills (or at once when standard output is a terminal). Returns false, with
// errno set, when a write fails; nothing more should be written then.
bool writeLine(const std::string& line);

// Writes out whatever is buffered. Returns false, with errno set, on failure.
bool flushOutput();

}  // namespace brindlow

#endif  // BRINDLOW_OUTPUT_WRITER_H_
