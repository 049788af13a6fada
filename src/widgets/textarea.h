// TextArea: multi-line text input. The usual editing keys (arrows, home/end, word moves,
// delete and backspace, which joins lines), a placeholder while empty, a prompt and optional
// line numbers in front of every row, long lines wrapped to the width, and a window of
// `Height` rows that follows the cursor. The insert-newline key can be switched off so that a
// parent takes enter for itself; the cursor blinks while focused. Copies share the id that
// the blink messages carry.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "styling/style.h"
#include "term/commands.h"
#include "widgets/key_binding.h"

namespace tolva::widgets {

struct TextAreaKeyMap {
  KeyBinding CharacterBackward{{"left", "ctrl+b"}};
  KeyBinding CharacterForward{{"right", "ctrl+f"}};
  KeyBinding WordBackward{{"alt+left", "ctrl+left", "alt+b"}};
  KeyBinding WordForward{{"alt+right", "ctrl+right", "alt+f"}};
  KeyBinding LinePrevious{{"up", "ctrl+p"}};
  KeyBinding LineNext{{"down", "ctrl+n"}};
  KeyBinding LineStart{{"home", "ctrl+a"}};
  KeyBinding LineEnd{{"end", "ctrl+e"}};
  KeyBinding InputBegin{{"alt+<", "ctrl+home"}};
  KeyBinding InputEnd{{"alt+>", "ctrl+end"}};
  KeyBinding DeleteCharacterBackward{{"backspace", "ctrl+h"}};
  KeyBinding DeleteCharacterForward{{"delete", "ctrl+d"}};
  KeyBinding DeleteWordBackward{{"alt+backspace", "ctrl+w"}};
  KeyBinding DeleteWordForward{{"alt+delete", "alt+d"}};
  KeyBinding DeleteAfterCursor{{"ctrl+k"}};
  KeyBinding DeleteBeforeCursor{{"ctrl+u"}};
  KeyBinding InsertNewline{{"enter", "ctrl+m"}};
};

// How the text area looks in one state (focused or blurred).
struct TextAreaStyle {
  styling::Style Base;        // around the whole text area
  styling::Style Text;        // rows other than the cursor's
  styling::Style CursorLine;  // the rows of the cursor's line
  styling::Style LineNumber;
  styling::Style CursorLineNumber;
  styling::Style Placeholder = styling::Style().Foreground("240");
  styling::Style Prompt;
};

// The blink of the cursor, addressed to one text area.
struct CursorBlinkMsg {
  int ID = 0;
  int Tag = 0;
};

class TextArea {
 public:
  TextArea();

  TextAreaKeyMap KeyMap;
  TextAreaStyle FocusedStyle;
  TextAreaStyle BlurredStyle;
  styling::Style CursorStyle = styling::Style().Reverse(true);
  std::string Prompt = "┃ ";
  std::string Placeholder;
  bool ShowLineNumbers = true;
  // Most characters the value may hold (line breaks count); 0 for no limit.
  int CharLimit = 0;
  // Most rows the text area may grow to, and most lines the value may hold; 0 for no limit.
  int MaxHeight = 99;
  std::chrono::milliseconds BlinkInterval{530};

  // Width of the text itself: the width given to SetWidth less the base style's frame, the
  // prompt and the line numbers.
  int Width() const;
  // Sets the width of the whole text area, frame, prompt and line numbers included.
  void SetWidth(int width);
  int Height() const { return height_; }
  // Rows shown, at least 1 and at most MaxHeight.
  void SetHeight(int height);

  bool Focused() const { return focused_; }
  // Takes the keys and starts the cursor blinking; returns the blink command.
  term::Cmd Focus();
  void Blur();
  // The command that keeps the cursor blinking (none while blurred).
  term::Cmd BlinkCmd() const;

  std::string Value() const;
  // Replaces the value (within the limits); the cursor goes to its end.
  void SetValue(std::string_view value);
  // Inserts at the cursor, as typed or pasted text.
  void InsertString(std::string_view text);
  // Empties the value and puts the cursor at the start.
  void Reset();
  int Length() const;

  // Line of the cursor (0-based) and the number of lines of the value.
  int Line() const { return row_; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  bool OnFirstLine() const { return row_ == 0; }
  bool OnLastLine() const { return row_ == LineCount() - 1; }
  // Position of the cursor in its line, in characters.
  int Column() const { return col_; }
  void SetCursorColumn(int col);
  void CursorStart() { SetCursorColumn(0); }
  void CursorEnd();
  void CursorUp();
  void CursorDown();

  // Edits on keys while focused, blinks on its own blink messages. Returns the next blink.
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

 private:
  struct Segment {
    int line, start, end;  // a visual row: characters [start, end) of a line
  };
  using Glyphs = std::vector<std::string>;

  const TextAreaStyle& Style() const { return focused_ ? FocusedStyle : BlurredStyle; }
  int ReservedInner() const;
  std::vector<Segment> Wrap(int line) const;
  std::vector<Segment> Layout() const;
  // Index of the cursor's row in `rows`.
  static int CursorRow(const std::vector<Segment>& rows, int line, int col);
  int GlyphColumn(const Segment& seg, int col) const;
  int ColAtCells(const Segment& seg, int cells) const;
  void KeepCursorVisible();
  void HandleKey(const term::KeyMsg& key);
  void InsertText(std::string_view text);
  void InsertNewline();
  void DeleteBackward();
  void DeleteForward();
  void DeleteWordBackward();
  void DeleteWordForward();
  void WordBackward();
  void WordForward();
  std::string RenderRow(const Segment& seg, bool cursorRow) const;
  std::string RenderPlaceholder() const;

  std::vector<Glyphs> lines_{Glyphs{}};
  int row_ = 0, col_ = 0;
  int totalWidth_ = 40, height_ = 6;
  int scroll_ = 0;  // first visual row shown
  bool focused_ = false;
  bool blinkOn_ = true;
  int id_;
  int blinkTag_ = 0;
  std::chrono::steady_clock::time_point holdUntil_{};
};

}  // namespace tolva::widgets
