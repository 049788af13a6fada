#include "tui/viewer/word_diff.h"

#include <algorithm>

#include "styling/width.h"

namespace tolva::tui {
namespace {

struct Token {
  std::string_view text;
  uint32_t begin = 0;
  bool blank = false;
};

bool IsWordByte(unsigned char c) { return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<Token> Tokens(std::string_view line) {
  std::vector<Token> out;
  for (size_t i = 0; i < line.size();) {
    size_t j = i + 1;
    auto c = static_cast<unsigned char>(line[i]);
    if (IsWordByte(c)) {
      while (j < line.size() && IsWordByte(static_cast<unsigned char>(line[j]))) ++j;
    } else if (IsBlank(line[i])) {
      while (j < line.size() && IsBlank(line[j])) ++j;
    }
    out.push_back({line.substr(i, j - i), static_cast<uint32_t>(i), IsBlank(line[i])});
    i = j;
  }
  return out;
}

// Marks the tokens of each side that belong to a longest common subsequence.
void CommonTokens(const std::vector<Token>& a, const std::vector<Token>& b, std::vector<char>& keepA,
                  std::vector<char>& keepB) {
  size_t n = a.size(), m = b.size();
  keepA.assign(n, 0);
  keepB.assign(m, 0);
  // Shared ends are common without a table.
  size_t head = 0;
  while (head < n && head < m && a[head].text == b[head].text) keepA[head] = keepB[head] = 1, ++head;
  size_t tail = 0;
  while (tail < n - head && tail < m - head && a[n - 1 - tail].text == b[m - 1 - tail].text) {
    keepA[n - 1 - tail] = keepB[m - 1 - tail] = 1;
    ++tail;
  }
  size_t rn = n - head - tail, rm = m - head - tail;
  if (rn == 0 || rm == 0) return;
  // lcs[i][j]: the common length of a[head+i..] and b[head+j..].
  std::vector<uint16_t> lcs((rn + 1) * (rm + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint16_t& { return lcs[i * (rm + 1) + j]; };
  for (size_t i = rn; i-- > 0;) {
    for (size_t j = rm; j-- > 0;) {
      at(i, j) = a[head + i].text == b[head + j].text ? static_cast<uint16_t>(at(i + 1, j + 1) + 1)
                                                       : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  for (size_t i = 0, j = 0; i < rn && j < rm;) {
    if (a[head + i].text == b[head + j].text) {
      keepA[head + i] = keepB[head + j] = 1;
      ++i, ++j;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
}

// Runs of changed tokens, joined across the blanks between two changes; blanks at either end
// of a change are not part of it.
std::vector<ChangedSpan> Spans(const std::vector<Token>& tokens, const std::vector<char>& keep) {
  std::vector<ChangedSpan> out;
  size_t n = tokens.size();
  auto changed = [&](size_t i) { return !keep[i] && !tokens[i].blank; };
  for (size_t i = 0; i < n;) {
    if (!changed(i)) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    for (size_t j = i + 1; j < n && (changed(j) || tokens[j].blank); ++j) {
      if (changed(j)) end = j + 1;
    }
    const Token& last = tokens[end - 1];
    out.push_back({tokens[i].begin, static_cast<uint32_t>(last.begin + last.text.size())});
    i = end;
  }
  return out;
}

size_t SolidBytes(const std::vector<Token>& tokens, const std::vector<char>* keep) {
  size_t n = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].blank && (!keep || (*keep)[i])) n += tokens[i].text.size();
  }
  return n;
}

}  // namespace

bool WiderThanLineBound(std::string_view line) {
  // A column is at least one byte, so only long lines need measuring.
  return line.size() > static_cast<size_t>(kWordDiffMaxColumns) && styling::StringWidth(line) > kWordDiffMaxColumns;
}

std::optional<WordChanges> DiffWords(std::string_view oldLine, std::string_view newLine) {
  if (WiderThanLineBound(oldLine) || WiderThanLineBound(newLine)) return std::nullopt;
  std::vector<Token> a = Tokens(oldLine), b = Tokens(newLine);
  std::vector<char> keepA, keepB;
  CommonTokens(a, b, keepA, keepB);
  // Less than a quarter of the text in common: the line was replaced rather than edited.
  size_t total = SolidBytes(a, nullptr) + SolidBytes(b, nullptr);
  size_t common = SolidBytes(a, &keepA) + SolidBytes(b, &keepB);
  if (total > 0 && common * 4 < total) return std::nullopt;
  return WordChanges{Spans(a, keepA), Spans(b, keepB)};
}

}  // namespace tolva::tui
