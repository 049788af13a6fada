// Render operations: wrap a text to the screen width and paint it with one of the theme's
// styles. Each takes the text, the theme and the screen width. The text may come from outside:
// escape sequences other than colours and control characters other than newline and tab are
// removed before it is drawn. Errors and the selected session's label quote the service and
// keep no escape sequence at all, colours included.
#pragma once

#include <string>
#include <string_view>

#include "theme/theme.h"

namespace tolva::theme {

// A style that lays text out as a block width − 4 cells wide (wrapped at words, every line
// filled with spaces); with width − 4 at zero or below nothing is wrapped.
Style getWrapperStyle(int width);

std::string RenderUserMessage(std::string_view text, const Theme& theme, int width);
std::string RenderTolvaMessage(std::string_view text, const Theme& theme, int width);
std::string RenderActionPreview(std::string_view text, const Theme& theme, int width);
std::string RenderActionOutput(std::string_view text, const Theme& theme, int width);
std::string RenderAddedLines(std::string_view text, const Theme& theme, int width);
std::string RenderDeletedLines(std::string_view text, const Theme& theme, int width);
std::string RenderOriginalLines(std::string_view text, const Theme& theme, int width);
std::string RenderTaskTableSelectTaskLabel(std::string_view text, const Theme& theme, int width);
std::string RenderHelp(std::string_view text, const Theme& theme, int width);
std::string RenderError(std::string_view text, const Theme& theme, int width);
std::string RenderTolvaLogoColor(std::string_view text, const Theme& theme, int width);
std::string RenderAnyStyle(std::string_view text, const Style& style, int width);

// Each line of `text` in bold, coloured from light to dark purple by its position; blank lines
// stay blank.
std::string RenderWithPurpleGradient(std::string_view text);

}  // namespace tolva::theme
