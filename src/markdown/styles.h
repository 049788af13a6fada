// The look of rendered Markdown, in a variant for dark and one for light terminal backgrounds,
// and the guess of which one the terminal has.
#pragma once

#include "styling/profile.h"
#include "styling/style.h"

namespace tolva::markdown {

using styling::Style;

struct MarkdownStyles {
  Style Text;
  Style Heading1;
  Style Heading;  // levels 2 to 6, drawn after their "##" marks
  Style Emphasis;
  Style Strong;
  Style Strikethrough;
  Style Code;       // inline code
  Style CodeBlock;  // fenced and indented code
  Style Link;
  Style LinkURL;
  Style QuoteBar;
  Style Quote;
  Style Rule;
  Style ListMarker;
  Style TaskDone;
  Style TaskTodo;
  Style TableBorder;
  Style TableHeader;
};

const MarkdownStyles& DarkStyles();
const MarkdownStyles& LightStyles();

enum class Background { Dark, Light };

// The terminal's background from COLORFGBG ("15;0": dark, "0;15": light, the last field being
// the background's colour number); dark when it is unset or unclear.
Background DetectBackground(const styling::EnvLookup& env);
Background DetectBackground();

}  // namespace tolva::markdown
