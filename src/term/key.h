// Keys: what the user typed, named the conventional way ("ctrl+c", "enter", "alt+enter",
// "shift+left", "pgdown", or the typed text itself), and the decoder from terminal bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::term {

enum class KeyType {
  Runes,  // typed text: Runes holds it (" " for the space bar)
  Named,  // any other key: Name holds it
};

struct KeyMsg {
  KeyType Type = KeyType::Runes;
  std::string Name;   // "enter", "ctrl+c", "shift+up", ...; for Runes the text itself
  std::string Runes;  // the text typed or pasted; empty for named keys
  bool Alt = false;
  bool Paste = false;  // text that arrived as one bracketed paste

  // "alt+" when alt was held, then the name; a paste shows as its text in brackets.
  std::string String() const;
  // Whether this is the key `name` names, modifiers included: "alt+enter" is not "enter", and
  // a paste is never a key.
  bool Is(std::string_view name) const { return !Paste && String() == name; }
  bool operator==(const KeyMsg&) const = default;
};

KeyMsg RuneKey(std::string text, bool alt = false);
KeyMsg NamedKey(std::string name, bool alt = false);

struct DecodeResult {
  size_t consumed = 0;  // 0: the bytes are the start of a longer sequence, wait for more
  std::optional<KeyMsg> key;  // none for bytes that carry no key (focus reports, unknown sequences)
};

// Decodes the first key in `input`. With `flush` no more bytes are coming soon, so a lone
// ESC is the esc key and an unfinished sequence is taken for what it has.
DecodeResult DecodeKey(std::string_view input, bool flush);

inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

}  // namespace tolva::term
