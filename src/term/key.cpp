/*
 * Turns terminal bytes into keys, one key per call. The first byte picks the path: ESC goes to the
 * escape decoders, other control bytes to a table, and the rest is read as UTF-8. No state is kept
 * between calls, so the caller holds on to bytes that were not consumed and passes them again with
 * more behind them, or with `flush` set. With `flush`, non-empty input consumes at least one byte,
 * so a draining loop moves on.
 */
#include "term/key.h"

#include <utf8proc.h>

#include <charconv>
#include <vector>

namespace tolva::term {
namespace {

std::optional<KeyMsg> ControlKey(unsigned char c) {
  switch (c) {
    case 0x00: return NamedKey("ctrl+@");
    case 0x09: return NamedKey("tab");
    case 0x0d: return NamedKey("enter");
    case 0x1b: return NamedKey("esc");
    case 0x1c: return NamedKey("ctrl+\\");
    case 0x1d: return NamedKey("ctrl+]");
    case 0x1e: return NamedKey("ctrl+^");
    case 0x1f: return NamedKey("ctrl+_");
    case 0x7f: return NamedKey("backspace");
    default: break;
  }
  // Tab and enter lie inside this range, so the switch has to name them first. 0x03 gives 'a' + 3
  // - 1, which is "ctrl+c"; 0x0a comes out as "ctrl+j", not enter.
  if (c >= 0x01 && c <= 0x1a) return NamedKey(std::string("ctrl+") + static_cast<char>('a' + c - 1));
  return std::nullopt;
}

// xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
KeyMsg Modified(std::string_view base, int modifier) {
  // A missing or zero modifier counts as none. Modifier 6 leaves bits 5, so "up" becomes
  // "ctrl+shift+up"; alt goes in the flag instead of the name because String() adds that prefix.
  int bits = modifier > 1 ? modifier - 1 : 0;
  std::string name;
  if (bits & 4) name += "ctrl+";
  if (bits & 1) name += "shift+";
  name += base;
  return NamedKey(std::move(name), (bits & 2) != 0);
}

// Final letters shared by ESC [ and ESC O sequences. Empty means unknown, and the callers then
// consume the sequence without a key.
std::string_view LetterKey(char final) {
  switch (final) {
    case 'A': return "up";
    case 'B': return "down";
    case 'C': return "right";
    case 'D': return "left";
    case 'H': return "home";
    case 'F': return "end";
    case 'P': return "f1";
    case 'Q': return "f2";
    case 'R': return "f3";
    case 'S': return "f4";
    default: return {};
  }
}

std::string_view TildeKey(int code) {
  switch (code) {
    case 1: case 7: return "home";
    case 2: return "insert";
    case 3: return "delete";
    case 4: case 8: return "end";
    case 5: return "pgup";
    case 6: return "pgdown";
    case 11: return "f1";
    case 12: return "f2";
    case 13: return "f3";
    case 14: return "f4";
    case 15: return "f5";
    case 17: return "f6";
    case 18: return "f7";
    case 19: return "f8";
    case 20: return "f9";
    case 21: return "f10";
    case 23: return "f11";
    case 24: return "f12";
    default: return {};
  }
}

// "1;5" gives {1, 5}. The loop also runs when `start` equals the size, so empty text gives {0} and
// a trailing ';' adds a 0.
std::vector<int> Params(std::string_view text) {
  std::vector<int> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    int v = 0;
    // On text that is not a number, or one too big for int, from_chars leaves `v` at 0.
    std::from_chars(text.data() + start, text.data() + end, v);
    out.push_back(v);
    start = end + 1;
  }
  return out;
}

// Makes every line ending "\n": "a\r\nb\rc" becomes "a\nb\nc".
std::string NormalizePaste(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Expects `in` to begin with kPasteStart. Without the end marker it waits, or on `flush` takes
// everything so far as the paste.
DecodeResult DecodePaste(std::string_view in, bool flush) {
  size_t end = in.find(kPasteEnd, kPasteStart.size());
  if (end == std::string_view::npos && !flush) return {};
  std::string_view body = in.substr(kPasteStart.size(), end == std::string_view::npos ? std::string_view::npos
                                                                                    : end - kPasteStart.size());
  KeyMsg key = RuneKey(NormalizePaste(body));
  key.Paste = true;
  // Both markers count as consumed: pasting "hi" takes 6 + 2 + 6 = 14 bytes.
  return {end == std::string_view::npos ? in.size() : end + kPasteEnd.size(), std::move(key)};
}

DecodeResult DecodeCsi(std::string_view in, bool flush) {
  // Bytes 0x20 to 0x3f are parameters and intermediates; the first byte outside that range ends
  // the sequence. For ESC [ 1 ; 5 A, `i` stops at 5, six bytes are consumed and the key is
  // "ctrl+up".
  size_t i = 2;
  while (i < in.size() && static_cast<unsigned char>(in[i]) >= 0x20 && static_cast<unsigned char>(in[i]) <= 0x3f) ++i;
  if (i >= in.size()) {
    if (!flush) return {};
    return {2, RuneKey("[", true)};  // ESC [ and nothing after it in time: alt+[
  }
  char final = in[i];
  size_t consumed = i + 1;
  std::string_view params = in.substr(2, i - 2);
  // Must come before the TildeKey lookup, which doesn't know 200 and would drop the marker,
  // leaving the pasted text to be read as typed keys.
  if (final == '~' && params == "200") return DecodePaste(in, flush);
  auto p = Params(params);
  int modifier = p.size() >= 2 ? p[1] : 1;
  if (final == '~') {
    std::string_view base = TildeKey(p.empty() ? 0 : p[0]);
    if (base.empty()) return {consumed, std::nullopt};
    return {consumed, Modified(base, modifier)};
  }
  if (final == 'Z') return {consumed, NamedKey("shift+tab")};
  std::string_view base = LetterKey(final);
  if (base.empty()) return {consumed, std::nullopt};  // focus reports and other replies
  return {consumed, Modified(base, modifier)};
}

DecodeResult DecodeRune(std::string_view in, bool flush) {
  auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(in.size()), &cp);
  if (n > 0) return {static_cast<size_t>(n), RuneKey(std::string(in.substr(0, static_cast<size_t>(n))))};
  // A character cut off at the end of the read: wait for its other bytes.
  auto lead = static_cast<unsigned char>(in[0]);
  // The lead byte tells the character's length: 0xe2 wants 3, so with two bytes in hand it waits.
  // Bytes that are all there but invalid fall through, and dropping just one lets decoding pick up
  // at the next.
  size_t want = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  if (!flush && want > in.size()) return {};
  return {1, std::nullopt};  // a stray byte: dropped
}

DecodeResult DecodeOne(std::string_view in, bool flush);

DecodeResult DecodeEscape(std::string_view in, bool flush) {
  if (in.size() == 1) return flush ? DecodeResult{1, NamedKey("esc")} : DecodeResult{};
  char next = in[1];
  if (next == '[') return DecodeCsi(in, flush);
  if (next == 'O') {
    if (in.size() < 3) return flush ? DecodeResult{2, RuneKey("O", true)} : DecodeResult{};
    std::string_view base = LetterKey(in[2]);
    if (base.empty()) return {3, std::nullopt};
    return {3, NamedKey(std::string(base))};
  }
  // ESC before a key is alt held with that key. That key may be an escape sequence (ESC ESC [ A
  // is alt+up) but not another alt key: ESC ESC is alt+esc, so a run of ESC bytes is a run of
  // keys rather than one key nested as deep as the run is long (which overflowed the stack).
  if (next == '\x1b' && (in.size() < 3 || (in[2] != '[' && in[2] != 'O'))) {
    // The third byte decides whether the second ESC opens a sequence or is itself the key.
    if (in.size() < 3 && !flush) return {};
    return {2, NamedKey("esc", true)};
  }
  DecodeResult inner = DecodeOne(in.substr(1), flush);
  // Passed on before the 1 is added below; otherwise a wait would turn into consuming the ESC
  // alone and lose the alt.
  if (inner.consumed == 0) return {};
  if (inner.key) inner.key->Alt = true;
  inner.consumed += 1;
  return inner;
}

DecodeResult DecodeOne(std::string_view in, bool flush) {
  auto c = static_cast<unsigned char>(in[0]);
  // Tested before ControlKey, which would report "esc" at once and split every sequence.
  if (c == 0x1b) return DecodeEscape(in, flush);
  if (auto key = ControlKey(c)) return {1, std::move(*key)};
  return DecodeRune(in, flush);
}

}  // namespace

KeyMsg RuneKey(std::string text, bool alt) {
  KeyMsg k;
  k.Type = KeyType::Runes;
  // Copied before `text` is moved from on the next line.
  k.Name = text;
  k.Runes = std::move(text);
  k.Alt = alt;
  return k;
}

KeyMsg NamedKey(std::string name, bool alt) {
  KeyMsg k;
  k.Type = KeyType::Named;
  k.Name = std::move(name);
  k.Alt = alt;
  return k;
}

std::string KeyMsg::String() const {
  std::string out = Alt ? "alt+" : "";
  if (Paste) return out + "[" + Runes + "]";
  return out + Name;
}

DecodeResult DecodeKey(std::string_view input, bool flush) {
  // The decoders read the first byte unchecked, so empty input must stop here.
  if (input.empty()) return {};
  return DecodeOne(input, flush);
}

}  // namespace tolva::term
