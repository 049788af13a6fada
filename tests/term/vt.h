// A tiny terminal for tests: applies the output of the renderer to a grid of cells and keeps
// the lines that scrolled off the top, so tests can check what a user would see. Understands
// what the renderer writes: text, CR, LF, cursor moves (A, B, H), erases (J, K), the alternate
// screen (?1049h/l); SGR and other modes are skipped.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "styling/width.h"

namespace tolva::term::testing {

class VirtualTerminal {
 public:
  VirtualTerminal(int width, int height) : width_(width), height_(height), main_(Blank()), alt_(Blank()) {}

  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
      char c = bytes[i];
      if (c == '\x1b') {
        i = Escape(bytes, i);
        continue;
      }
      if (c == '\r') {
        col_ = 0, pendingWrap_ = false, ++i;
        continue;
      }
      if (c == '\n') {
        LineFeed(), ++i;
        continue;
      }
      styling::Grapheme g = styling::NextGrapheme(bytes, i);
      Put(std::string(bytes.substr(i, g.size)), g.width);
      i += g.size;
    }
  }

  // The visible screen, trailing blanks of each line and trailing empty lines removed.
  std::string Screen() const { return Text(screen()); }
  // Lines that scrolled off the top of the main screen, oldest first.
  const std::vector<std::string>& History() const { return history_; }
  bool altScreen() const { return alt_on_; }
  int row() const { return row_; }

 private:
  using Grid = std::vector<std::vector<std::string>>;

  Grid Blank() const { return Grid(height_, std::vector<std::string>(width_, " ")); }
  Grid& screen() { return alt_on_ ? alt_ : main_; }
  const Grid& screen() const { return alt_on_ ? alt_ : main_; }

  static std::string Line(const std::vector<std::string>& cells) {
    std::string s;
    for (const auto& c : cells) s += c;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  static std::string Text(const Grid& g) {
    std::vector<std::string> lines;
    for (const auto& r : g) lines.push_back(Line(r));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
  }

  void LineFeed() {
    pendingWrap_ = false;
    if (row_ + 1 < height_) {
      ++row_;
      return;
    }
    if (!alt_on_) history_.push_back(Line(main_.front()));
    screen().erase(screen().begin());
    screen().push_back(std::vector<std::string>(width_, " "));
  }

  void Put(const std::string& text, int width) {
    if (width == 0) return;
    if (pendingWrap_) {
      col_ = 0;
      LineFeed();
    }
    screen()[row_][col_] = text;
    for (int k = 1; k < width && col_ + k < width_; ++k) screen()[row_][col_ + k] = "";
    col_ += width;
    if (col_ >= width_) col_ = width_ - 1, pendingWrap_ = true;
  }

  size_t Escape(std::string_view b, size_t i) {
    if (i + 1 >= b.size() || b[i + 1] != '[') return i + 2;
    size_t j = i + 2;
    while (j < b.size() && !(b[j] >= 0x40 && b[j] <= 0x7e)) ++j;
    std::string params(b.substr(i + 2, j - i - 2));
    char final = j < b.size() ? b[j] : 0;
    int n = params.empty() || params[0] == '?' ? 0 : std::atoi(params.c_str());
    pendingWrap_ = false;
    switch (final) {
      case 'A': row_ = std::max(0, row_ - std::max(1, n)); break;
      case 'B': row_ = std::min(height_ - 1, row_ + std::max(1, n)); break;
      case 'H': {
        int r = n > 0 ? n - 1 : 0;
        row_ = std::min(height_ - 1, r), col_ = 0;
        break;
      }
      case 'K':
        for (int c = col_; c < width_; ++c) screen()[row_][c] = " ";
        break;
      case 'J':
        if (n == 2) {
          screen() = Blank();
        } else {
          for (int c = col_; c < width_; ++c) screen()[row_][c] = " ";
          for (int r = row_ + 1; r < height_; ++r) screen()[r].assign(width_, " ");
        }
        break;
      case 'h':
      case 'l':
        if (params == "?1049") {
          bool on = final == 'h';
          if (on && !alt_on_) savedRow_ = row_, savedCol_ = col_, alt_ = Blank();
          if (!on && alt_on_) row_ = savedRow_, col_ = savedCol_;
          alt_on_ = on;
        }
        break;
      default: break;
    }
    return j + 1;
  }

  int width_, height_;
  Grid main_, alt_;
  bool alt_on_ = false;
  int row_ = 0, col_ = 0, savedRow_ = 0, savedCol_ = 0;
  bool pendingWrap_ = false;
  std::vector<std::string> history_;
};

}  // namespace tolva::term::testing
