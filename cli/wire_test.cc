// The wire format between the tool and its workers, without a process: every
// member of a page result through the encoder and the decoder, bodies that
// hold no page, replies in pieces, the start-up message and requests over a
// socket pair.
#include "cli/wire.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace brindlow {
namespace {

void expectSamePage(const PageResult& got, const PageResult& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.text, want.text);
  // Bit for bit: a NaN or -0 goes through as it was.
  EXPECT_EQ(std::memcmp(&got.conf, &want.conf, sizeof(float)), 0);
  EXPECT_EQ(got.unread, want.unread);
  EXPECT_EQ(got.unreadDetail, want.unreadDetail);
  ASSERT_EQ(got.lines.size(), want.lines.size());
  for (size_t k = 0; k < want.lines.size(); ++k) {
    const PageLine &a = got.lines[k], &b = want.lines[k];
    EXPECT_EQ(a.text, b.text) << k;
    EXPECT_EQ(std::memcmp(&a.conf, &b.conf, sizeof(float)), 0) << k;
    EXPECT_EQ(std::vector<int>({a.box.left, a.box.top, a.box.right, a.box.bottom}),
              std::vector<int>({b.box.left, b.box.top, b.box.right, b.box.bottom}))
        << k;
  }
}

PageResult withLines(std::vector<PageLine> lines) {
  PageResult page;
  page.lines = std::move(lines);
  return page;
}

// Each member of a page, alone at odd values, and all of them together.
TEST(Wire, EveryMemberOfAPageGoesThroughAsItWas) {
  PageResult all;
  all.text = "Level 3\n\xe4\xbd\xa0\xe5\xa5\xbd";
  all.conf = 0.731f;
  all.lines = {{"Level 3", 0.5f, {1, 2, 300, 40}}, {"\xe4\xbd\xa0\xe5\xa5\xbd", 0.25f, {0, 41, 32767, 32767}}};
  PageResult conf;
  conf.conf = std::numeric_limits<float>::quiet_NaN();
  PageResult negativeZero;
  negativeZero.conf = -0.0f;
  PageResult text;
  text.text = std::string("a\0b\"\\", 5) + std::string(100000, 'x');
  const struct {
    const char* what;
    PageResult page;
  } cases[] = {
      {"the empty page", PageResult{}},
      {"every member", all},
      {"a NaN confidence", conf},
      {"a negative zero", negativeZero},
      {"a long text with NUL bytes", text},
      {"a line of nothing at negative places", withLines({{"", -1.0f, {-1, -2147483647 - 1, 0, 2147483647}}})},
      {"many lines", withLines(std::vector<PageLine>(3000, PageLine{"w", 0.9f, {1, 1, 2, 2}}))},
      {"not found", notRead(Unread::notFound)},
      {"damaged, with its reason", notRead(Unread::damaged, "Input/output error")},
      {"the last reason", notRead(Unread::outOfMemory)},
      {"an engine crash", notRead(Unread::engineCrash, "Segmentation fault")},
  };
  for (const auto& c : cases) {
    std::string inbox = encodeReply(WorkerReply{c.page});
    WorkerReply reply;
    ASSERT_TRUE(takeReply(inbox, reply)) << c.what;
    EXPECT_EQ(inbox, "") << c.what;
    expectSamePage(reply.page, c.page, c.what);
  }
}

// A reply is taken only once it is whole, one at a time off the front, and
// what follows it stays.
TEST(Wire, RepliesAreTakenWholeInOrder) {
  PageResult first;
  first.text = "first";
  PageResult second = notRead(Unread::tooLarge, "x");
  const std::string both = encodeReply(WorkerReply{first}) + encodeReply(WorkerReply{second});
  std::string inbox;
  std::vector<PageResult> taken;
  for (char byte : both) {
    inbox.push_back(byte);
    WorkerReply reply;
    while (takeReply(inbox, reply)) taken.push_back(reply.page);
  }
  ASSERT_EQ(taken.size(), 2u);
  expectSamePage(taken[0], first, "first");
  expectSamePage(taken[1], second, "second");
  EXPECT_EQ(inbox, "");
}

// A body that holds no page whole (cut, with bytes past it, an unknown
// reason, a length past its end), or a message of another kind, is the
// empty reply of a crash, and the inbox goes on after it.
TEST(Wire, AGarbledReplyIsACrashOfItsImage) {
  PageResult page;
  page.text = "abc";
  page.lines = {{"abc", 0.5f, {1, 2, 3, 4}}};
  page.unreadDetail = "d";
  const std::string good = encodeReply(WorkerReply{page});
  const std::string body = good.substr(5);
  auto framed = [](char kind, const std::string& rest) {
    std::string out(1, kind);
    const uint32_t size = static_cast<uint32_t>(rest.size());
    out.append(reinterpret_cast<const char*>(&size), 4);
    return out + rest;
  };
  std::string unknownReason = body;  // its reason sits before the detail's 5 bytes
  unknownReason[unknownReason.size() - 6] = static_cast<char>(static_cast<int>(Unread::outOfMemory) + 1);
  std::string longText = body;
  const uint32_t huge = 0xffffffffu;
  std::memcpy(&longText[4], &huge, 4);  // the text's length
  const struct {
    const char* what;
    std::string message;
  } cases[] = {
      {"an empty body", framed('V', "")},
      {"a body cut short", framed('V', body.substr(0, body.size() - 1))},
      {"bytes past the page", framed('V', body + "x")},
      {"an unknown reason", framed('V', unknownReason)},
      {"a text longer than the body", framed('V', longText)},
      {"another kind of message", framed('R', body)},
  };
  for (const auto& c : cases) {
    std::string inbox = c.message + good;
    WorkerReply reply;
    ASSERT_TRUE(takeReply(inbox, reply)) << c.what;
    EXPECT_EQ(reply.page.unread, Unread::engineCrash) << c.what;
    EXPECT_EQ(reply.page.unreadDetail, "a garbled reply") << c.what;
    EXPECT_EQ(reply.page.text, "") << c.what;
    ASSERT_TRUE(takeReply(inbox, reply)) << c.what;
    expectSamePage(reply.page, page, c.what);
  }
}

struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  ~SocketPair() {
    for (int fd : ends) {
      if (fd >= 0) ::close(fd);
    }
  }
  int ends[2] = {-1, -1};
};

TEST(Wire, StartMessages) {
  const struct {
    const char* what;
    std::string sent;     // the worker's failure, "" when ready
    StartMessage expected;
    std::string failure;  // as received
  } cases[] = {
      {"ready", "", StartMessage::ready, ""},
      {"cannot read", "cannot load models: /m/a.onnx: not a regular file", StartMessage::cannotRead,
       "cannot load models: /m/a.onnx: not a regular file"},
      {"a reason cut to its bound", std::string(kMostFailureBytes + 10, 'r'), StartMessage::cannotRead,
       std::string(kMostFailureBytes, 'r')},
  };
  for (const auto& c : cases) {
    SocketPair pair;
    const std::string message = encodeStart(c.sent);
    ASSERT_TRUE(writeFull(pair.ends[1], message.data(), message.size()));
    std::string failure;
    EXPECT_EQ(receiveStart(pair.ends[0], failure), c.expected) << c.what;
    EXPECT_EQ(failure, c.failure) << c.what;
  }
  // A worker that ends before its message is whole, or sends another.
  for (const std::string& broken : {std::string(), std::string("F\x05\0\0\0ab", 7), std::string("V")}) {
    SocketPair pair;
    ASSERT_TRUE(writeFull(pair.ends[1], broken.data(), broken.size()));
    ::close(pair.ends[1]);
    pair.ends[1] = -1;
    std::string failure;
    EXPECT_EQ(receiveStart(pair.ends[0], failure), StartMessage::broken) << broken.size();
  }
}

// A request's path comes through whole, with the folder's descriptor when
// one goes along (a descriptor of its own in the receiver), AT_FDCWD when
// none does.
TEST(Wire, RequestsCarryThePathAndTheFolder) {
  SocketPair pair;
  const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const std::vector<Input> sent = {{AT_FDCWD, "a.png", "a.png"},
                                   {folder, std::string(70000, 'p'), "p"},
                                   {AT_FDCWD, std::string("nul\0byte", 8), "n"}};
  for (const Input& image : sent) ASSERT_TRUE(sendRequest(pair.ends[1], image));
  for (const Input& image : sent) {
    Input got;
    ASSERT_TRUE(receiveRequest(pair.ends[0], got));
    EXPECT_EQ(got.path, image.path);
    if (image.dirFd == AT_FDCWD) {
      EXPECT_EQ(got.dirFd, AT_FDCWD);
    } else {
      EXPECT_NE(got.dirFd, image.dirFd);
      EXPECT_GE(got.dirFd, 0);
      ::close(got.dirFd);
    }
  }
  ::close(folder);
  ::close(pair.ends[1]);
  pair.ends[1] = -1;
  Input none;
  EXPECT_FALSE(receiveRequest(pair.ends[0], none));
}

}  // namespace
}  // namespace brindlow
