/*
 * Reads bytes on a thread of its own, turns them into keys with DecodeKey and calls the handler on
 * that thread. Run polls the input together with an eventfd, which Stop writes to end the wait.
 * Bytes that do not yet form a key stay pending until more arrive or the timeout passes.
 */
#include "term/input_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tolva::term {
namespace {

// A paste can pause in the middle (slow links); give it longer than a key sequence.
constexpr std::chrono::milliseconds kPasteTimeout{1000};

}  // namespace

void InputReader::Start(int fd, std::chrono::milliseconds escTimeout, Handler handler) {
  // Must exist before the thread starts, because Run polls it at once.
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this, fd, escTimeout, handler = std::move(handler)] { Run(fd, escTimeout, handler); });
}

// Must not be called from the handler, which runs on the very thread joined here.
void InputReader::Stop() {
  if (stopFd_ < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(stopFd_, &one, sizeof one);
  // Join before closing: the thread may still be polling this descriptor.
  if (thread_.joinable()) thread_.join();
  close(stopFd_);
  stopFd_ = -1;
}

void InputReader::Run(int fd, std::chrono::milliseconds escTimeout, const Handler& handler) {
  std::string pending;
  char buf[4096];
  bool open = true;
  while (open || !pending.empty()) {
    int timeout = -1;
    if (!pending.empty()) {
      timeout = static_cast<int>(
          (std::string_view(pending).starts_with(kPasteStart) ? kPasteTimeout : escTimeout).count());
    }
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {fd, static_cast<short>(open ? POLLIN : 0), 0}};
    int ready = poll(fds, 2, open ? timeout : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[0].revents & POLLIN)) return;
    // Nothing arrived in time, so DecodeKey is told to settle an unfinished sequence as it stands.
    bool flush = ready == 0;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        open = false;  // end of input: whatever is pending is all there is
        flush = true;
      } else {
        pending.append(buf, static_cast<size_t>(n));
      }
    }
    size_t at = 0;
    while (at < pending.size()) {
      DecodeResult r = DecodeKey(std::string_view(pending).substr(at), flush);
      // Zero consumed means more bytes are needed; the remainder is kept for the next round.
      if (r.consumed == 0) break;
      at += r.consumed;
      // Bytes can be consumed without yielding a key.
      if (r.key) handler(std::move(*r.key));
    }
    pending.erase(0, at);
    if (!open && pending.empty()) {
      // Nothing more will come; wait only for Stop.
      pollfd stop = {stopFd_, POLLIN, 0};
      while (poll(&stop, 1, -1) < 0 && errno == EINTR) {
      }
      return;
    }
  }
}

}  // namespace tolva::term
