// Records from arbitrary bytes: always one physical line of valid UTF-8, in
// exactly the record's shape, whose strings a strict JSON reader turns back
// into the exact name and text, each invalid UTF-8 sequence (maximal
// subpart) read as U+FFFD. With lines ("--boxes") and a reason ("--why")
// too: the members asked for and no others, each line's text and box and
// the reason back as they were, and a record a resume takes up.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "output/destination.h"
#include "output/record.h"

using namespace brindlow;

namespace {

const char kReplacement[] = "\xef\xbf\xbd";

// `bytes` with every maximal subpart of an ill-formed sequence replaced by
// U+FFFD, as Unicode recommends.
std::string withReplacements(const std::string& bytes) {
  std::string out;
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      out += char(b);
      ++i;
      continue;
    }
    int need = 0;
    uint8_t lo = 0x80, hi = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) need = 1;
    else if (b == 0xe0) need = 2, lo = 0xa0;
    else if (b == 0xed) need = 2, hi = 0x9f;
    else if (b >= 0xe1 && b <= 0xef) need = 2;
    else if (b == 0xf0) need = 3, lo = 0x90;
    else if (b >= 0xf1 && b <= 0xf3) need = 3;
    else if (b == 0xf4) need = 3, hi = 0x8f;
    size_t j = i + 1;
    bool whole = need > 0;
    for (int k = 0; k < need; ++k, lo = 0x80, hi = 0xbf) {
      if (j >= n || uint8_t(bytes[j]) < lo || uint8_t(bytes[j]) > hi) {
        whole = false;
        break;
      }
      ++j;
    }
    out += whole ? bytes.substr(i, j - i) : std::string(kReplacement);
    i = j;
  }
  return out;
}

bool validUtf8(const std::string& s) { return withReplacements(s) == s; }

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xc0 | c >> 6);
    out += char(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += char(0xe0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3f));
    out += char(0x80 | (c & 0x3f));
  } else {
    out += char(0xf0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3f));
    out += char(0x80 | (c >> 6 & 0x3f));
    out += char(0x80 | (c & 0x3f));
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool readHex4(const std::string& s, size_t& at, uint32_t& value) {
  if (at + 4 > s.size()) return false;
  value = 0;
  for (int k = 0; k < 4; ++k) {
    int v = hexValue(s[at++]);
    if (v < 0) return false;
    value = value << 4 | static_cast<uint32_t>(v);
  }
  return true;
}

// A strict RFC 8259 string literal at `at`; false on anything else,
// a lone surrogate included.
bool readString(const std::string& s, size_t& at, std::string& value) {
  if (at >= s.size() || s[at++] != '"') return false;
  value.clear();
  while (at < s.size()) {
    const uint8_t c = s[at++];
    if (c == '"') return true;
    if (c < 0x20) return false;
    if (c != '\\') {
      value += char(c);
      continue;
    }
    if (at >= s.size()) return false;
    const char e = s[at++];
    switch (e) {
      case '"': value += '"'; break;
      case '\\': value += '\\'; break;
      case '/': value += '/'; break;
      case 'b': value += '\b'; break;
      case 'f': value += '\f'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 't': value += '\t'; break;
      case 'u': {
        uint32_t c1 = 0;
        if (!readHex4(s, at, c1)) return false;
        if (c1 >= 0xdc00 && c1 <= 0xdfff) return false;
        if (c1 >= 0xd800 && c1 <= 0xdbff) {
          uint32_t c2 = 0;
          if (at + 2 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return false;
          at += 2;
          if (!readHex4(s, at, c2) || c2 < 0xdc00 || c2 > 0xdfff) return false;
          c1 = 0x10000 + ((c1 - 0xd800) << 10) + (c2 - 0xdc00);
        }
        appendUtf8(value, c1);
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

bool readLiteral(const std::string& s, size_t& at, const char* literal) {
  const size_t n = std::strlen(literal);
  if (s.compare(at, n, literal) != 0) return false;
  at += n;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  const float confidence = takeRaw<float>(in);
  std::string name = takeString(in, 255);
  const std::string pageText(reinterpret_cast<const char*>(in.data), in.size);

  const std::string line = formatRecord(name, pageText, confidence);
  FUZZ_CHECK(line.find('\n') == std::string::npos);
  FUZZ_CHECK(line.find('\r') == std::string::npos);
  FUZZ_CHECK(validUtf8(line));

  size_t at = 0;
  std::string file, text;
  FUZZ_CHECK(readLiteral(line, at, "{\"file\":"));
  FUZZ_CHECK(readString(line, at, file));
  FUZZ_CHECK(readLiteral(line, at, ",\"text\":"));
  FUZZ_CHECK(readString(line, at, text));
  FUZZ_CHECK(readLiteral(line, at, ",\"conf\":"));
  // "%.3f" of a value in 0 to 1: one digit, a full stop, three digits.
  FUZZ_CHECK(line.size() == at + 6 && line.back() == '}');
  const std::string conf = line.substr(at, 5);
  FUZZ_CHECK((conf[0] == '0' || conf == "1.000") && conf[1] == '.' && std::isdigit(conf[2]) &&
             std::isdigit(conf[3]) && std::isdigit(conf[4]));

  FUZZ_CHECK(file == withReplacements(name));
  FUZZ_CHECK(text == withReplacements(pageText));
  // Another reader agrees.
  nlohmann::json j = nlohmann::json::parse(line);
  FUZZ_CHECK(j.size() == 3 && j["file"] == file && j["text"] == text);

  // The same page with lines (the text cut at each 0x1f byte) and a reason
  // (its words from the name), in every shape.
  PageResult page;
  page.text = pageText;
  page.conf = confidence;
  for (size_t start = 0; start <= pageText.size();) {
    size_t end = std::min(pageText.find('\x1f', start), pageText.size());
    const int i = static_cast<int>(page.lines.size());
    page.lines.push_back({pageText.substr(start, end - start), confidence * i,
                          {i, -i, 3 * i + 1, 1 << (i % 31)}});
    start = end + 1;
  }
  page.unread = static_cast<Unread>(name.size() % (static_cast<size_t>(Unread::outOfMemory) + 1));
  page.unreadDetail = name.substr(0, name.size() / 2);
  for (RecordShape shape : {RecordShape{false, false}, RecordShape{true, false},
                            RecordShape{false, true}, RecordShape{true, true}}) {
    const std::string record = formatRecord(name, page, shape);
    FUZZ_CHECK(record.find('\n') == std::string::npos && validUtf8(record));
    FUZZ_CHECK(isRecordOf(record, name, shape));
    nlohmann::json r = nlohmann::json::parse(record);
    FUZZ_CHECK(r["file"] == file && r["text"] == text);
    const bool error = shape.error && page.unread != Unread::none;
    FUZZ_CHECK(r.size() == 3 + shape.lines + error);
    if (!shape.lines && !error) FUZZ_CHECK(record == line);
    if (shape.lines) {
      const nlohmann::json& lines = r["lines"];
      FUZZ_CHECK(lines.is_array() && lines.size() == page.lines.size());
      for (size_t i = 0; i < lines.size(); ++i) {
        const PageLine& want = page.lines[i];
        FUZZ_CHECK(lines[i]["text"] == withReplacements(want.text));
        const PixelBox& b = want.box;
        FUZZ_CHECK(lines[i]["box"] == nlohmann::json({b.left, b.top, b.right - b.left,
                                                       b.bottom - b.top}));
      }
    }
    if (error) {
      std::string reason = unreadReason(page.unread);
      if (!page.unreadDetail.empty()) reason += ": " + page.unreadDetail;
      FUZZ_CHECK(r["error"] == withReplacements(reason));
    }
  }
  return 0;
}
