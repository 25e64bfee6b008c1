// One image's record: a single JSON line with "file", "text" and "conf".
#ifndef BRINDLOW_OUTPUT_RECORD_H_
#define BRINDLOW_OUTPUT_RECORD_H_

#include <string>

namespace brindlow {

// `text` as a JSON string literal, quotes included, on one physical line.
// Bytes that are not valid UTF-8 come out as U+FFFD.
std::string escape(const std::string& text);

// The confidence as "%.3f" would print it, whatever the locale. Values
// outside 0 to 1 (and NaN) are clamped so the record stays valid JSON.
std::string formatConfidence(float conf);

// {"file":NAME,"text":TEXT,"conf":CONF} without a line terminator.
std::string formatRecord(const std::string& name, const std::string& text, float conf);

}  // namespace brindlow

#endif  // BRINDLOW_OUTPUT_RECORD_H_
