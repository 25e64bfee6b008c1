// One image's record: a single JSON line with "file", "text" and "conf",
// and the members the run asks for beyond them.
#ifndef BRINDLOW_OUTPUT_RECORD_H_
#define BRINDLOW_OUTPUT_RECORD_H_

#include <string>

#include "recognition/layout/page.h"

namespace brindlow {

// `text` as a JSON string literal, quotes included, on one physical line.
// Bytes that are not valid UTF-8 come out as U+FFFD.
std::string escape(const std::string& text);

// The confidence as "%.3f" would print it, whatever the locale. Values
// outside 0 to 1 (and NaN) are clamped so the record stays valid JSON.
std::string formatConfidence(float conf);

// {"file":NAME,"text":TEXT,"conf":CONF} without a line terminator.
std::string formatRecord(const std::string& name, const std::string& text, float conf);

// The members every record of a run carries beyond "file", "text" and
// "conf"; none by default.
struct RecordShape {
  // "--boxes": "lines", after "conf": the page's lines in reading order as
  // [{"text":TEXT,"conf":CONF,"box":[LEFT,TOP,WIDTH,HEIGHT]},...], conf as
  // the record's, the box in pixels of the image as stored; [] for none.
  bool lines = false;
  // "--why": "error", last, on the record of an image not read: its
  // reason as unreadReason names it, then ": " and the system's words for
  // it where there are some ("truncated or damaged: Input/output error").
  // A read image, a blank one too, has none.
  bool error = false;
};

// The words "error" gives for `why`: "not found", "permission denied", "not
// a regular file", "not an image", "truncated or damaged", "too large",
// "out of time", "engine crash", "out of memory"; "" for Unread::none.
const char* unreadReason(Unread why);

// The record of `page` in `shape`; with no member asked for, the bytes of
// formatRecord(name, page.text, page.conf).
std::string formatRecord(const std::string& name, const PageResult& page, RecordShape shape);

}  // namespace brindlow

#endif  // BRINDLOW_OUTPUT_RECORD_H_
