/*
 * Builds a record line by appending text piece by piece, which fixes the order of the members and
 * the three decimals of a confidence; a default nlohmann object would sort its keys. Strings pass
 * through escape and confidences through formatConfidence, so the pieces around them are plain
 * literals. Both formatRecord overloads start from recordHead, which leaves the object open, and
 * add the closing brace last. No state is kept between calls.
 */
#include "output/record.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace brindlow {

// The `replace` handler matters: with the default one, dump throws on invalid UTF-8, and a file
// name may hold any bytes.
std::string escape(const std::string& text) {
  // Compact output, non-ASCII kept as UTF-8, invalid bytes replaced.
  std::string literal = nlohmann::json(text).dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The serializer always yields a quoted literal; anything else is a broken
  // invariant, and no partial record may be written.
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') {
    std::abort();
  }
  return literal;
}

std::string formatConfidence(float conf) {
  double value = conf;
  // Written as a negation because every comparison with NaN is false. A -0 left alone would print
  // as "-0.000".
  if (!(value > 0)) value = 0;  // also NaN and -0
  if (value > 1) value = 1;
  char buffer[32];
  // Rounds the exact value of the widened float: 0.9995f lies just below 0.9995 and gives "0.999".
  // After the clamp the longest result is five characters, so the buffer cannot run out.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::fixed, 3);
  if (ec != std::errc()) std::abort();
  return std::string(buffer, end);
}

namespace {

// {"file":NAME,"text":TEXT,"conf":CONF without the closing brace.
std::string recordHead(const std::string& name, const std::string& text, float conf) {
  std::string line = "{\"file\":";
  line += escape(name);
  line += ",\"text\":";
  line += escape(text);
  line += ",\"conf\":";
  line += formatConfidence(conf);
  return line;
}

// [{"text":...,"conf":...,"box":[x,y,w,h]},...]
std::string formatLines(const std::vector<PageLine>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) {
    const PageLine& line = lines[i];
    const PixelBox& box = line.box;
    if (i > 0) out += ',';
    out += "{\"text\":";
    out += escape(line.text);
    out += ",\"conf\":";
    out += formatConfidence(line.conf);
    out += ",\"box\":[";
    // The box holds edges, with right and bottom just outside it: {10,20,110,45} is written as
    // [10,20,100,25].
    out += std::to_string(box.left) + ',' + std::to_string(box.top) + ',' +
           std::to_string(box.right - box.left) + ',' + std::to_string(box.bottom - box.top);
    out += "]}";
  }
  out += ']';
  return out;
}

}  // namespace

// The result points to a string literal, so the caller never frees it. Without a default label, a
// compiler can warn when a new enumerator has no words here.
const char* unreadReason(Unread why) {
  switch (why) {
    case Unread::none:
      return "";
    case Unread::notFound:
      return "not found";
    case Unread::permissionDenied:
      return "permission denied";
    case Unread::notRegularFile:
      return "not a regular file";
    case Unread::notAnImage:
      return "not an image";
    case Unread::damaged:
      return "truncated or damaged";
    case Unread::tooLarge:
      return "too large";
    case Unread::outOfTime:
      return "out of time";
    case Unread::engineCrash:
      return "engine crash";
    case Unread::outOfMemory:
      return "out of memory";
  }
  return "";
}

std::string formatRecord(const std::string& name, const std::string& text, float conf) {
  return recordHead(name, text, conf) + '}';
}

std::string formatRecord(const std::string& name, const PageResult& page, RecordShape shape) {
  std::string line = recordHead(name, page.text, page.conf);
  // The shape alone decides: a page without lines gets "lines":[], so all records of a run have
  // this member or none has.
  if (shape.lines) {
    line += ",\"lines\":";
    line += formatLines(page.lines);
  }
  if (shape.error && page.unread != Unread::none) {
    std::string reason = unreadReason(page.unread);
    // Joined before escaping, since the detail may hold quotes of its own.
    if (!page.unreadDetail.empty()) reason += ": " + page.unreadDetail;
    line += ",\"error\":";
    line += escape(reason);
  }
  line += '}';
  return line;
}

}  // namespace brindlow
