// The wire format between the tool and its workers, over each worker's
// socket: the requests (an image's path, with its folder's descriptor), the
// worker's start-up message (ready, or why it cannot read), and the replies
// (one page result each). Encoding and decoding only: which worker is sent
// what is the pool's business (cli/workers.h).
//
// Parent to worker: a request, the path's length (4 bytes), whether a folder
// descriptor rides along (1 byte, the descriptor itself as SCM_RIGHTS), then
// the path. Worker to parent: one start-up message, 'R' (ready) or 'F' (it
// cannot read) followed by the reason's length (4 bytes) and the reason;
// then one reply per request: 'V', the length of the rest (4 bytes), then
// the rest: the confidence (a float's 4 bytes), the text (its length in 4
// bytes, then its bytes), the lines (their count in 4 bytes, then each
// line's confidence, its box as four 4-byte ints and its text as the page's
// is sent), the reason the image was not read (its Unread value in 1 byte)
// and that reason's detail, sent as a text. Numbers are in the machine's own
// byte order: both ends are the same program on the same machine.
#ifndef BRINDLOW_CLI_WIRE_H_
#define BRINDLOW_CLI_WIRE_H_

#include <cstddef>
#include <string>

#include "cli/selection.h"
#include "recognition/recognize.h"

namespace brindlow {

// What a worker found in one image: its page, or why it was not read (an
// allocation that failed, Unread::outOfMemory, says nothing of the image).
struct WorkerReply {
  PageResult page;
};

// Whole writes and reads on a descriptor, through EINTR and short counts;
// false when the descriptor fails or ends first.
bool writeFull(int fd, const char* data, size_t size);
bool readFull(int fd, char* data, size_t size);

// A request for `image`, sent whole on the socket `fd`; false when the
// socket fails.
bool sendRequest(int fd, const Input& image);

// Receives one request; false at the end of the parent's requests. The
// folder descriptor, when one came, is the receiver's to close (AT_FDCWD
// when none came).
bool receiveRequest(int fd, Input& image);

// The worker's start-up message: ready when `failure` is empty, else that
// it cannot read, and why.
std::string encodeStart(const std::string& failure);

enum class StartMessage { ready, cannotRead, broken };

// Reads one start-up message on `fd` (blocking until it is whole); for
// cannotRead `failure` holds why. broken: the socket ended or failed first,
// or the message is none (a reason longer than kMostFailureBytes included).
constexpr size_t kMostFailureBytes = 4096;
StartMessage receiveStart(int fd, std::string& failure);

// A reply, encoded whole.
std::string encodeReply(const WorkerReply& reply);

// The page of a reply's body; false when it does not hold one whole (and
// nothing past it).
bool decodePage(const char* body, size_t size, PageResult& page);

// Takes one whole reply off the front of `inbox`, if one is there; false
// while it is not whole. A reply whose body does not hold a page is taken
// as the empty one of a crash (Unread::engineCrash, "a garbled reply").
bool takeReply(std::string& inbox, WorkerReply& reply);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_WIRE_H_
