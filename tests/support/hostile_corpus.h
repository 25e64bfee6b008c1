// Hostile image files for the tests and the fuzzing seeds: odd formats and
// layouts made from one clean image, headers that declare huge sizes, and
// truncated and bit-flipped copies from a fixed-seed generator.
#ifndef BRINDLOW_TESTS_SUPPORT_HOSTILE_CORPUS_H_
#define BRINDLOW_TESTS_SUPPORT_HOSTILE_CORPUS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace brindlow {
namespace test {

struct CorpusFile {
  std::string name;
  std::string bytes;
  // The text the tool must read in every mode, or null when any text will do.
  const char* text = nullptr;
};

// Every case made from the clean image at `cleanPath` (a readable 8-bit grey
// PNG whose text is `cleanText`): other formats under image names (decoded
// by content), first-image-only files, colour layouts, tiny and very long
// images, and files that are no image at all.
std::vector<CorpusFile> formatCases(const std::string& cleanPath, const char* cleanText);

// Headers that declare sizes over the pixel budget or over the recogniser's
// side limit, in every format the decoder knows, plus one image exactly at
// the budget. All must come back empty.
std::vector<CorpusFile> sizeCases();

// Images some 50 times taller than wide or more, which the detector's view
// brings under a pixel across: blank ones and ones of dark bands, at the
// widths the decoder takes (the narrowest refused). Read like any image.
std::vector<CorpusFile> thinTallCases();

// `count` copies of `bytes` cut at seeded random lengths (0 included).
std::vector<std::string> truncatedCopies(const std::string& bytes, int count, uint32_t seed);

// `count` copies of `bytes` with 1 to 8 bits flipped at seeded places.
std::vector<std::string> bitFlippedCopies(const std::string& bytes, int count, uint32_t seed);

// A width x height grey PNG tiled with the clean image at `cleanPath`: a
// page of many lines of real text, which the engine takes seconds to read
// (noise, by contrast, is found to hold no text and is done at once).
std::string tiledTextPng(const std::string& cleanPath, uint32_t width, uint32_t height);

// The clean image re-encoded: PNG and baseline grey JPEG.
std::string cleanPng(const std::string& cleanPath);
std::string cleanJpeg(const std::string& cleanPath);

}  // namespace test
}  // namespace brindlow

#endif  // BRINDLOW_TESTS_SUPPORT_HOSTILE_CORPUS_H_
