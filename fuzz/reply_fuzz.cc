// The parent's decoding of its workers' replies over arbitrary bytes (a
// worker's reply garbled or cut by a fault): every whole reply is taken,
// the bytes after the last whole one stay, nothing is read past the inbox,
// and a reply that decodes is exactly what the encoder gives for its page
// (the format has one encoding of each page).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/wire.h"

using namespace brindlow;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string inbox(reinterpret_cast<const char*>(data), size);
  WorkerReply reply;
  while (true) {
    const std::string before = inbox;
    if (!takeReply(inbox, reply)) {
      if (inbox != before) std::abort();  // an incomplete reply is left as it was
      break;
    }
    if (inbox.size() >= before.size() || before.compare(before.size() - inbox.size(), inbox.size(), inbox) != 0) {
      std::abort();  // a reply is taken off the front
    }
    const std::string taken = before.substr(0, before.size() - inbox.size());
    const bool garbled = reply.page.unread == Unread::engineCrash && reply.page.unreadDetail == "a garbled reply" &&
                         reply.page.text.empty() && reply.page.lines.empty();
    if (!garbled && encodeReply(reply) != taken) {
      std::fprintf(stderr, "a decoded reply encodes otherwise\n");
      std::abort();
    }
  }
  return 0;
}
