/*
 * Keeps the text and cursor of a multi-line input and turns key and blink messages into edits,
 * cursor moves and timed commands. The value is a list of lines, each a list of whole characters,
 * and the cursor indexes into both, so edits never split a character's bytes. There is at least
 * one line at all times, which lets the code index the cursor's line without checking. Update
 * passes keys to HandleKey, which runs one action and then brings the window of rows back around
 * the cursor; the delete and word helpers leave that last step to it.
 */
#include "widgets/textarea.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "styling/ansi.h"
#include "styling/width.h"
#include "term/key.h"

namespace tolva::widgets {
namespace {

// Ids start at 1, and the atomic counter keeps them distinct when text areas are built on several
// threads. Update compares them to ignore the blinks of other text areas.
int NextTextAreaID() {
  static std::atomic<int> last{0};
  return ++last;
}

// Only blanks separate words, so "foo.bar" counts as one word for the word moves and deletes.
bool IsSpace(const std::string& g) { return g == " " || g == "\t"; }

// Splits text into lines of characters. Carriage returns end lines like newlines do, tabs
// become four spaces (a tab has no width of its own to put a cursor on), and other control
// characters and escape sequences are dropped.
std::vector<std::vector<std::string>> SplitGlyphs(std::string_view raw) {
  std::string unified;
  unified.reserve(raw.size());
  // A carriage return directly before a newline is dropped and a lone one becomes a newline, so
  // "a\r\nb" and "a\rb" both give two lines, not three.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\r') {
      unified += raw[i];
    } else if (i + 1 >= raw.size() || raw[i + 1] != '\n') {
      unified += '\n';
    }
  }
  std::string text = styling::Sanitize(styling::Strip(unified));
  // Starting with one line means empty text yields one empty line and "a\n" yields two lines.
  std::vector<std::vector<std::string>> lines(1);
  size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '\n') {
      lines.emplace_back();
      ++pos;
      continue;
    }
    if (c == '\t') {
      for (int i = 0; i < 4; ++i) lines.back().push_back(" ");
      ++pos;
      continue;
    }
    styling::Grapheme g = styling::NextGrapheme(text, pos);
    // Stepping at least one byte keeps the loop moving even if a character is reported with size
    // 0.
    size_t size = std::max<size_t>(g.size, 1);
    lines.back().emplace_back(text.substr(pos, size));
    pos += size;
  }
  return lines;
}

}  // namespace

TextArea::TextArea() : id_(NextTextAreaID()) {
  BlurredStyle.Text = styling::Style().Foreground("245");
  BlurredStyle.CursorLine = BlurredStyle.Text;
}

// The 4 cells are three digits and a space; RenderRow, RenderPlaceholder and View draw the same
// amount, so the numbers must change together.
int TextArea::ReservedInner() const { return styling::StringWidth(Prompt) + (ShowLineNumbers ? 4 : 0); }

// Depends on the focus, because each state has its own base style. A total of 40 without a frame,
// with a two-cell prompt and line numbers, leaves 40 - 2 - 4 = 34. The minimum of 1 gives Wrap a
// column to work with on tiny sizes.
int TextArea::Width() const {
  return std::max(totalWidth_ - Style().Base.GetHorizontalFrameSize() - ReservedInner(), 1);
}

void TextArea::SetWidth(int width) {
  totalWidth_ = std::max(width, 0);
  KeepCursorVisible();
}

void TextArea::SetHeight(int height) {
  height_ = std::max(height, 1);
  if (MaxHeight > 0) height_ = std::min(height_, MaxHeight);
  KeepCursorVisible();
}

// The new tag makes messages of an earlier blink chain stale; two live chains would flip the
// cursor twice per interval. The caller has to run the returned command for the blinking to start.
term::Cmd TextArea::Focus() {
  focused_ = true;
  blinkOn_ = true;
  ++blinkTag_;
  return BlinkCmd();
}

void TextArea::Blur() {
  focused_ = false;
  blinkOn_ = true;
  ++blinkTag_;  // the running blink chain ends at its next message
}

// The id and tag are captured by value, so the message carries the tag of the moment it was
// scheduled and Update can tell whether it is still current.
term::Cmd TextArea::BlinkCmd() const {
  if (!focused_) return nullptr;
  return term::Tick(BlinkInterval, [id = id_, tag = blinkTag_](auto) -> term::Msg { return CursorBlinkMsg{id, tag}; });
}

std::string TextArea::Value() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += '\n';
    for (const auto& g : lines_[i]) out += g;
  }
  return out;
}

// Counts one character per line break: "ab\ncd" is 1 + 4 = 5.
int TextArea::Length() const {
  int n = static_cast<int>(lines_.size()) - 1;
  for (const auto& line : lines_) n += static_cast<int>(line.size());
  return n;
}

void TextArea::Reset() {
  lines_.assign(1, Glyphs{});
  row_ = col_ = scroll_ = 0;
}

// Resetting first frees the whole character limit, and going through InsertText applies the same
// limits and cleaning as typing.
void TextArea::SetValue(std::string_view value) {
  Reset();
  InsertText(value);
}

void TextArea::InsertString(std::string_view text) { InsertText(text); }

// Cuts off the text after the cursor, inserts the pieces character by character, then puts the
// tail back. Inserting "x\ny" at "ab|cd" leaves the lines "abx" and "ycd" with the cursor before
// "c".
void TextArea::InsertText(std::string_view text) {
  auto pieces = SplitGlyphs(text);
  // Has to be measured before the tail is cut off, or the tail would not count. With a limit of 10
  // and a length of 8, two characters fit and pasting "abc" inserts "ab".
  int room = CharLimit > 0 ? CharLimit - Length() : INT32_MAX;
  Glyphs& line = lines_[static_cast<size_t>(row_)];
  Glyphs tail(line.begin() + col_, line.end());
  line.erase(line.begin() + col_, line.end());
  for (size_t p = 0; p < pieces.size() && room > 0; ++p) {
    if (p > 0) {
      bool canBreak = MaxHeight <= 0 || LineCount() < MaxHeight;
      if (canBreak) {
        lines_.insert(lines_.begin() + row_ + 1, Glyphs{});
        ++row_;
        col_ = 0;
      } else {
        // A one-line input takes pasted lines as one line.
        lines_[static_cast<size_t>(row_)].insert(lines_[static_cast<size_t>(row_)].begin() + col_, " ");
        ++col_;
      }
      --room;
    }
    for (const auto& g : pieces[p]) {
      if (room <= 0) break;
      // Looked up again for each character, since a reference taken before a line was inserted
      // into lines_ may no longer be valid.
      Glyphs& cur = lines_[static_cast<size_t>(row_)];
      cur.insert(cur.begin() + col_, g);
      ++col_;
      --room;
    }
  }
  // Runs even when the limit stopped the insertion, so text after the cursor is not lost.
  Glyphs& cur = lines_[static_cast<size_t>(row_)];
  cur.insert(cur.end(), tail.begin(), tail.end());
  KeepCursorVisible();
}

// At either limit the key does nothing; the break itself counts as a character.
void TextArea::InsertNewline() {
  if (MaxHeight > 0 && LineCount() >= MaxHeight) return;
  if (CharLimit > 0 && Length() >= CharLimit) return;
  Glyphs& line = lines_[static_cast<size_t>(row_)];
  Glyphs tail(line.begin() + col_, line.end());
  line.erase(line.begin() + col_, line.end());
  lines_.insert(lines_.begin() + row_ + 1, std::move(tail));
  ++row_;
  col_ = 0;
}

void TextArea::SetCursorColumn(int col) {
  col_ = std::clamp(col, 0, static_cast<int>(lines_[static_cast<size_t>(row_)].size()));
  KeepCursorVisible();
}

void TextArea::CursorEnd() { SetCursorColumn(static_cast<int>(lines_[static_cast<size_t>(row_)].size())); }

// At the start of a line, the line is appended to the previous one and the cursor lands on the
// seam, which is why col_ is taken before the insertion.
void TextArea::DeleteBackward() {
  if (col_ > 0) {
    Glyphs& line = lines_[static_cast<size_t>(row_)];
    line.erase(line.begin() + col_ - 1);
    --col_;
    return;
  }
  if (row_ == 0) return;
  Glyphs& prev = lines_[static_cast<size_t>(row_ - 1)];
  col_ = static_cast<int>(prev.size());
  prev.insert(prev.end(), lines_[static_cast<size_t>(row_)].begin(), lines_[static_cast<size_t>(row_)].end());
  lines_.erase(lines_.begin() + row_);
  --row_;
}

void TextArea::DeleteForward() {
  Glyphs& line = lines_[static_cast<size_t>(row_)];
  if (col_ < static_cast<int>(line.size())) {
    line.erase(line.begin() + col_);
    return;
  }
  if (row_ + 1 >= LineCount()) return;
  // The next line is moved out before its slot is erased, then appended to the cursor's line; the
  // cursor itself stays put.
  Glyphs next = std::move(lines_[static_cast<size_t>(row_ + 1)]);
  lines_.erase(lines_.begin() + row_ + 1);
  Glyphs& same = lines_[static_cast<size_t>(row_)];
  same.insert(same.end(), next.begin(), next.end());
}

// Skips blanks, then the word before them, so the cursor at the end of "foo bar  " goes to column
// 4. If only blanks precede it, the search goes on in the line above.
void TextArea::WordBackward() {
  for (;;) {
    if (col_ == 0) {
      if (row_ == 0) return;
      --row_;
      col_ = static_cast<int>(lines_[static_cast<size_t>(row_)].size());
      continue;
    }
    const Glyphs& line = lines_[static_cast<size_t>(row_)];
    while (col_ > 0 && IsSpace(line[static_cast<size_t>(col_ - 1)])) --col_;
    if (col_ == 0) continue;
    while (col_ > 0 && !IsSpace(line[static_cast<size_t>(col_ - 1)])) --col_;
    return;
  }
}

// Stops at the end of a word, not at the start of the next: in "foo bar" the cursor goes from 0 to
// 3, then to 7.
void TextArea::WordForward() {
  for (;;) {
    const Glyphs& line = lines_[static_cast<size_t>(row_)];
    int n = static_cast<int>(line.size());
    while (col_ < n && IsSpace(line[static_cast<size_t>(col_)])) ++col_;
    if (col_ == n) {
      if (row_ + 1 >= LineCount()) return;
      ++row_;
      col_ = 0;
      continue;
    }
    while (col_ < n && !IsSpace(line[static_cast<size_t>(col_)])) ++col_;
    return;
  }
}

// Unlike WordBackward this does not reach into the line above: at column 0 it only joins the
// lines. Otherwise "foo bar  |" becomes "foo ".
void TextArea::DeleteWordBackward() {
  if (col_ == 0) {
    DeleteBackward();
    return;
  }
  int end = col_;
  const Glyphs& line = lines_[static_cast<size_t>(row_)];
  while (col_ > 0 && IsSpace(line[static_cast<size_t>(col_ - 1)])) --col_;
  while (col_ > 0 && !IsSpace(line[static_cast<size_t>(col_ - 1)])) --col_;
  Glyphs& edit = lines_[static_cast<size_t>(row_)];
  edit.erase(edit.begin() + col_, edit.begin() + end);
}

// Removes the blanks and then the word after the cursor, so "foo| bar" becomes "foo"; at the end
// of a line it joins the next one.
void TextArea::DeleteWordForward() {
  Glyphs& line = lines_[static_cast<size_t>(row_)];
  int n = static_cast<int>(line.size());
  if (col_ == n) {
    DeleteForward();
    return;
  }
  int end = col_;
  while (end < n && IsSpace(line[static_cast<size_t>(end)])) ++end;
  while (end < n && !IsSpace(line[static_cast<size_t>(end)])) ++end;
  line.erase(line.begin() + col_, line.begin() + end);
}

// The first match wins. Pastes come first so that pasted text cannot trigger a binding, and plain
// characters come last so that bindings take precedence over typing.
void TextArea::HandleKey(const term::KeyMsg& key) {
  const TextAreaKeyMap& k = KeyMap;
  auto line = [this]() -> Glyphs& { return lines_[static_cast<size_t>(row_)]; };
  if (key.Paste) InsertText(key.Runes);
  else if (k.InsertNewline.Matches(key)) InsertNewline();
  else if (k.DeleteCharacterBackward.Matches(key)) DeleteBackward();
  else if (k.DeleteCharacterForward.Matches(key)) DeleteForward();
  else if (k.DeleteWordBackward.Matches(key)) DeleteWordBackward();
  else if (k.DeleteWordForward.Matches(key)) DeleteWordForward();
  else if (k.DeleteAfterCursor.Matches(key)) line().erase(line().begin() + col_, line().end());
  else if (k.DeleteBeforeCursor.Matches(key)) {
    line().erase(line().begin(), line().begin() + col_);
    col_ = 0;
  } else if (k.CharacterBackward.Matches(key)) {
    if (col_ > 0) --col_;
    else if (row_ > 0) {
      --row_;
      col_ = static_cast<int>(lines_[static_cast<size_t>(row_)].size());
    }
  } else if (k.CharacterForward.Matches(key)) {
    if (col_ < static_cast<int>(line().size())) ++col_;
    else if (row_ + 1 < LineCount()) {
      ++row_;
      col_ = 0;
    }
  } else if (k.WordBackward.Matches(key)) WordBackward();
  else if (k.WordForward.Matches(key)) WordForward();
  else if (k.LinePrevious.Matches(key)) CursorUp();
  else if (k.LineNext.Matches(key)) CursorDown();
  else if (k.LineStart.Matches(key)) col_ = 0;
  else if (k.LineEnd.Matches(key)) col_ = static_cast<int>(line().size());
  else if (k.InputBegin.Matches(key)) row_ = col_ = 0;
  else if (k.InputEnd.Matches(key)) {
    row_ = LineCount() - 1;
    col_ = static_cast<int>(lines_.back().size());
  } else if (key.Type == term::KeyType::Runes && !key.Alt) InsertText(key.Runes);
  KeepCursorVisible();
}

term::Cmd TextArea::Update(const term::Msg& msg) {
  if (const auto* blink = msg.as<CursorBlinkMsg>()) {
    // A message from another text area, an older chain or before a blur ends here without a new
    // command, which is how a chain dies.
    if (blink->ID != id_ || blink->Tag != blinkTag_ || !focused_) return nullptr;
    ++blinkTag_;
    auto now = std::chrono::steady_clock::now();
    // With an interval of 530 ms, a key at 1000 holds the cursor lit until 1530: a tick at 1200
    // leaves it on, the one at 1730 turns it off.
    if (now < holdUntil_) {
      blinkOn_ = true;
    } else {
      blinkOn_ = !blinkOn_;
    }
    return BlinkCmd();
  }
  const auto* key = msg.as<term::KeyMsg>();
  if (!key || !focused_) return nullptr;
  HandleKey(*key);
  // The cursor stays lit while the user types; the blink resumes after a pause.
  blinkOn_ = true;
  // No command is returned, because the chain started by Focus is still running and only needs to
  // be held back.
  holdUntil_ = std::chrono::steady_clock::now() + BlinkInterval;
  return nullptr;
}

}  // namespace tolva::widgets
