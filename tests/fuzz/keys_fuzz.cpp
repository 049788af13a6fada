// The terminal's input bytes, fed to the key decoder the way the input reader feeds it: in
// reads of any size, with or without the esc timeout passing between them, bracketed pastes
// included. However a read splits the bytes, the keys are the same as from one read, as long
// as no timeout passes in between; with timeouts the decoder must still always make progress.
#include <fmt/format.h>
#include <utf8proc.h>

#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "term/key.h"

namespace {

using namespace tolva;
using term::KeyMsg;

bool ValidUtf8(std::string_view s) {
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  auto n = static_cast<utf8proc_ssize_t>(s.size());
  while (n > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t len = utf8proc_iterate(p, n, &cp);
    if (len <= 0) return false;
    p += len;
    n -= len;
  }
  return true;
}

void CheckKey(const KeyMsg& key) {
  FUZZ_CHECK(!key.Name.empty() || key.Paste);
  if (key.Type == term::KeyType::Named) {
    FUZZ_CHECK_MSG(key.Runes.empty() && !key.Paste, fmt::format("named key {} carries text", key.String()));
  } else if (!key.Paste) {
    // A typed character: whole, so the text area never holds half of one.
    FUZZ_CHECK_MSG(ValidUtf8(key.Runes) && key.Name == key.Runes, fmt::format("rune key {}", fuzz::Quote(key.Runes)));
  }
}

// The reader's loop over what it holds: decode until the decoder asks for more bytes.
void Drain(std::string& pending, bool flush, std::vector<KeyMsg>& keys) {
  size_t at = 0;
  while (at < pending.size()) {
    term::DecodeResult r = term::DecodeKey(std::string_view(pending).substr(at), flush);
    FUZZ_CHECK_MSG(r.consumed <= pending.size() - at, fmt::format("consumed {} of {} bytes", r.consumed,
                                                                  pending.size() - at));
    if (r.consumed == 0) {
      // Only an unfinished sequence may wait, and never once no more bytes will come.
      FUZZ_CHECK_MSG(!flush, fmt::format("no progress on {} after the timeout", fuzz::Quote(pending.substr(at))));
      break;
    }
    at += r.consumed;
    if (r.key) {
      CheckKey(*r.key);
      keys.push_back(std::move(*r.key));
    }
  }
  pending.erase(0, at);
}

std::string Names(const std::vector<KeyMsg>& keys) {
  std::string out;
  for (const auto& k : keys) out += fuzz::Quote(k.String(), 40) + " ";
  return out;
}

}  // namespace

TOLVA_FUZZ_TARGET(keys) {
  fuzz::FuzzInput in(data, size);
  // Reads end where the input's last bytes say; the top bit says the esc timeout passed after it.
  std::vector<uint8_t> cuts;
  for (int i = 0, n = in.TakeByte() % 8; i < n; ++i) cuts.push_back(in.TakeByte());
  std::string_view bytes = in.Rest();

  std::vector<KeyMsg> whole;
  std::string pending(bytes);
  Drain(pending, false, whole);
  Drain(pending, true, whole);
  FUZZ_CHECK(pending.empty());

  std::vector<KeyMsg> split, timed;
  std::string splitPending, timedPending;
  size_t pos = 0;
  for (uint8_t cut : cuts) {
    std::string_view piece = bytes.substr(pos, cut & 0x7f);
    pos += piece.size();
    splitPending += piece;
    timedPending += piece;
    Drain(splitPending, false, split);
    Drain(timedPending, (cut & 0x80) != 0, timed);
  }
  splitPending += bytes.substr(pos);
  timedPending += bytes.substr(pos);
  Drain(splitPending, false, split);
  Drain(splitPending, true, split);
  Drain(timedPending, false, timed);
  Drain(timedPending, true, timed);
  FUZZ_CHECK(splitPending.empty() && timedPending.empty());
  FUZZ_CHECK_MSG(whole == split, fmt::format("one read gave {}; split reads gave {}", Names(whole), Names(split)));
  return 0;
}
