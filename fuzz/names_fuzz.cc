// The name filter and sort over arbitrary entries: the result is exactly the
// entries with an image suffix, in an order that nameOrderLess accepts, and
// nameOrderLess is a strict weak ordering on them.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "cli/folder.h"

using namespace brindlow;

namespace {

bool endsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  std::vector<std::string> entries;
  while (!atEnd(in) && entries.size() < 64) {
    const uint8_t ending = takeByte(in);
    std::string name = takeString(in, 40);
    // Most entries get an image suffix, so the sort has work to do.
    if (ending % 4 == 1) name += ".png";
    if (ending % 4 == 2) name += ".jpg";
    entries.push_back(name);
  }
  const std::vector<std::string> names = selectImageNames(entries);

  std::vector<std::string> expected;
  for (const std::string& e : entries) {
    FUZZ_CHECK(isImageName(e) == (endsWith(e, ".png") || endsWith(e, ".jpg")));
    if (isImageName(e)) expected.push_back(e);
  }
  std::vector<std::string> got = names;
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  FUZZ_CHECK(got == expected);

  for (size_t i = 0; i + 1 < names.size(); ++i) {
    FUZZ_CHECK(!nameOrderLess(names[i + 1], names[i]));
  }
  // Irreflexive, asymmetric, and transitive with its incomparability.
  const size_t n = std::min<size_t>(names.size(), 10);
  for (size_t a = 0; a < n; ++a) {
    FUZZ_CHECK(!nameOrderLess(names[a], names[a]));
    for (size_t b = 0; b < n; ++b) {
      const bool ab = nameOrderLess(names[a], names[b]);
      FUZZ_CHECK(!(ab && nameOrderLess(names[b], names[a])));
      // Only equal names tie: the raw bytes break every other tie.
      if (names[a] != names[b]) FUZZ_CHECK(ab || nameOrderLess(names[b], names[a]));
      for (size_t c = 0; c < n; ++c) {
        if (ab && nameOrderLess(names[b], names[c])) FUZZ_CHECK(nameOrderLess(names[a], names[c]));
      }
    }
  }
  return 0;
}
