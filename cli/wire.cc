/*
 * Turns requests, start-up messages and page results into length-prefixed bytes and back. Requests
 * go straight over the socket, sendRequest to receiveRequest, and receiveStart reads from it too;
 * replies are only built as strings by encodeReply and peeled by takeReply off an inbox the caller
 * fills. Nothing is kept between calls, so the stream's position is the only shared state: a
 * socket call that returns false may have stopped inside a message. The field order in encodeReply
 * and decodePage has to change in both together.
 */
#include "cli/wire.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace brindlow {
namespace {

constexpr char kReady = 'R';
constexpr char kCannotRead = 'F';
constexpr char kReply = 'V';
// The kind byte and the 4-byte body length that precede each reply's body.
constexpr size_t kReplyHeader = 1 + 4;

// Copied with memcpy because a field may sit at any offset in the buffer, where reading it through
// a cast pointer could be misaligned.
void putU32(std::string& out, uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

uint32_t getU32(const char* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

void putFloat(std::string& out, float value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

void putText(std::string& out, const std::string& text) {
  putU32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// Reads a reply's body, front to back; every read fails past its end.
struct BodyReader {
  const char* at;
  const char* end;

  bool u32(uint32_t& value) {
    if (end - at < 4) return false;
    value = getU32(at);
    at += 4;
    return true;
  }
  bool f32(float& value) {
    if (end - at < 4) return false;
    std::memcpy(&value, at, 4);
    at += 4;
    return true;
  }
  bool byte(uint8_t& value) {
    if (at == end) return false;
    value = static_cast<uint8_t>(*at++);
    return true;
  }
  bool text(std::string& value) {
    uint32_t length = 0;
    // The length is compared with the bytes left, not added to `at`, so a length of 0xffffffff
    // fails here and forms no pointer past the body.
    if (!u32(length) || static_cast<size_t>(end - at) < length) return false;
    value.assign(at, length);
    at += length;
    return true;
  }
};

}  // namespace

// Uses send for MSG_NOSIGNAL, so `fd` has to be a socket; a closed peer then gives false instead
// of a SIGPIPE that would end the process.
bool writeFull(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool readFull(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of the stream: false even when some bytes have already been stored in `data`.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Fills only `path` and `dirFd`; the record's name never crosses the socket. The first read has to
// be recvmsg, since a plain read would lose the descriptor, and its buffer holds just the 5 header
// bytes, so the path stays in the socket for readFull.
bool receiveRequest(int fd, Input& image) {
  char header[5];
  char control[CMSG_SPACE(sizeof(int))];
  iovec iov{header, sizeof header};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  // Reset first, so an Input used for an earlier request does not keep that one's descriptor
  // number.
  image.dirFd = AT_FDCWD;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      std::memcpy(&image.dirFd, CMSG_DATA(c), sizeof(int));
    }
  }
  if (n < static_cast<ssize_t>(sizeof header) &&
      !readFull(fd, header + n, sizeof header - static_cast<size_t>(n))) {
    return false;
  }
  image.path.assign(getU32(header), '\0');
  return readFull(fd, &image.path[0], image.path.size());
}

bool sendRequest(int fd, const Input& image) {
  std::string header;
  putU32(header, static_cast<uint32_t>(image.path.size()));
  const bool withFd = image.dirFd != AT_FDCWD;
  header.push_back(withFd ? 1 : 0);
  char control[CMSG_SPACE(sizeof(int))] = {};
  iovec iov{&header[0], header.size()};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  if (withFd) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &image.dirFd, sizeof(int));
  }
  ssize_t n;
  do {
    n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  // A short send has already passed the descriptor along with its first byte, so the rest of the
  // header goes as plain bytes.
  if (static_cast<size_t>(n) < header.size() &&
      !writeFull(fd, header.data() + n, header.size() - static_cast<size_t>(n))) {
    return false;
  }
  return writeFull(fd, image.path.data(), image.path.size());
}

std::string encodeStart(const std::string& failure) {
  std::string out;
  if (failure.empty()) {
    out.push_back(kReady);
    return out;
  }
  out.push_back(kCannotRead);
  // Cut to the bound receiveStart enforces: a 4106-byte reason goes out as 4096 bytes, where the
  // full one would be read as broken.
  const std::string reason = failure.substr(0, kMostFailureBytes);
  putU32(out, static_cast<uint32_t>(reason.size()));
  return out + reason;
}

StartMessage receiveStart(int fd, std::string& failure) {
  char kind = 0;
  if (!readFull(fd, &kind, 1)) return StartMessage::broken;
  if (kind == kReady) return StartMessage::ready;
  char length[4];
  if (kind != kCannotRead || !readFull(fd, length, 4)) return StartMessage::broken;
  const uint32_t size = getU32(length);
  if (size > kMostFailureBytes) return StartMessage::broken;
  failure.assign(size, '\0');
  if (size > 0 && !readFull(fd, &failure[0], size)) return StartMessage::broken;
  return StartMessage::cannotRead;
}

std::string encodeReply(const WorkerReply& reply) {
  std::string body;
  putFloat(body, reply.page.conf);
  putText(body, reply.page.text);
  putU32(body, static_cast<uint32_t>(reply.page.lines.size()));
  for (const PageLine& line : reply.page.lines) {
    putFloat(body, line.conf);
    for (int side : {line.box.left, line.box.top, line.box.right, line.box.bottom}) {
      // Negative sides survive the round trip: -1 travels as 0xffffffff and decodePage casts it
      // back to -1.
      putU32(body, static_cast<uint32_t>(side));
    }
    putText(body, line.text);
  }
  body.push_back(static_cast<char>(reply.page.unread));
  putText(body, reply.page.unreadDetail);
  std::string out;
  out.push_back(kReply);
  putU32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

bool decodePage(const char* body, size_t size, PageResult& page) {
  BodyReader in{body, body + size};
  uint32_t count = 0;
  if (!in.f32(page.conf) || !in.text(page.text) || !in.u32(count)) return false;
  page.lines.clear();
  // `count` is not used to reserve memory: each line takes at least 24 bytes (4 confidence, 16
  // box, 4 text length), so an inflated count runs out of body and fails.
  for (uint32_t i = 0; i < count; ++i) {
    PageLine line;
    uint32_t sides[4];
    if (!in.f32(line.conf)) return false;
    for (uint32_t& side : sides) {
      if (!in.u32(side)) return false;
    }
    if (!in.text(line.text)) return false;
    line.box = {static_cast<int>(sides[0]), static_cast<int>(sides[1]),
                static_cast<int>(sides[2]), static_cast<int>(sides[3])};
    page.lines.push_back(std::move(line));
  }
  uint8_t unread = 0;
  // Checked before the cast, so no value above outOfMemory becomes an Unread; a reason added after
  // it needs this bound moved.
  if (!in.byte(unread) || unread > static_cast<uint8_t>(Unread::outOfMemory) ||
      !in.text(page.unreadDetail)) {
    return false;
  }
  page.unread = static_cast<Unread>(unread);
  return in.at == in.end;
}

bool takeReply(std::string& inbox, WorkerReply& reply) {
  if (inbox.size() < kReplyHeader) return false;
  const size_t length = getU32(inbox.data() + 1);
  // The smallest page has a 17-byte body (4 + 4 + 4 + 1 + 4), so its reply is taken once 22 bytes
  // are in.
  if (inbox.size() < kReplyHeader + length) return false;
  reply = WorkerReply{};
  if (inbox[0] != kReply || !decodePage(inbox.data() + kReplyHeader, length, reply.page)) {
    // Replaces the whole page, dropping whatever decodePage had filled in before it failed.
    reply.page = notRead(Unread::engineCrash, "a garbled reply");
  }
  // Erased by the framed length even when garbled, so the next reply starts at the front.
  inbox.erase(0, kReplyHeader + length);
  return true;
}

}  // namespace brindlow
