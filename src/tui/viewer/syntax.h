// Syntax colours for the diff viewer, from GNU Source-highlight. The language comes from the
// file name; a highlighter keeps its state from line to line (a comment opened on one line goes
// on in the next), so feed it the lines of one side of a hunk in order. The library is opened on
// the first highlighter made, never at start.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tolva::tui {

enum class SyntaxKind : uint8_t { Plain, Keyword, Type, String, Comment, Number, Preproc, Function, Count };

struct SyntaxSpan {
  uint32_t Begin = 0, End = 0;  // byte offsets into the line, End excluded
  SyntaxKind Kind = SyntaxKind::Plain;
  bool operator==(const SyntaxSpan&) const = default;
};

class SyntaxHighlighter {
 public:
  struct Impl;
  explicit SyntaxHighlighter(std::unique_ptr<Impl> impl);
  ~SyntaxHighlighter();
  SyntaxHighlighter(SyntaxHighlighter&&) noexcept;
  SyntaxHighlighter& operator=(SyntaxHighlighter&&) noexcept;

  // The coloured parts of the next line, in order; plain text has no span.
  std::vector<SyntaxSpan> Line(std::string_view text);
  // Forgets the state left by earlier lines.
  void Reset();

 private:
  // Not virtual: the library's side is built without type information, which the undefined
  // behaviour checker of the rest would look for behind a virtual call.
  std::unique_ptr<Impl> impl_;
};

// A highlighter for the language of `fileName` (its path may carry "a/" or "b/"), or null when
// the library knows no language for it or cannot be used.
std::unique_ptr<SyntaxHighlighter> NewSyntaxHighlighter(std::string_view fileName);

}  // namespace tolva::tui
