// Writes the hostile corpus files of up to 16 KB into a folder, as seeds
// for decode_fuzz: make_decode_seeds CLEAN_PNG FOLDER.

#include <fstream>
#include <string>

#include "tests/support/hostile_corpus.h"

using namespace brindlow::test;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string clean = argv[1], folder = argv[2];
  std::vector<CorpusFile> files = formatCases(clean, nullptr);
  for (CorpusFile& f : sizeCases()) files.push_back(std::move(f));
  for (const CorpusFile& f : files) {
    if (f.bytes.empty() || f.bytes.size() > 16384) continue;
    std::ofstream(folder + "/" + f.name, std::ios::binary) << f.bytes;
  }
  return 0;
}
