#include "theme/render.h"

#include "styling/ansi.h"

namespace tolva::theme {
namespace {

// The texts drawn here come from outside (the agent, commands, files): only their colours may
// reach the terminal.
std::string Wrapped(std::string_view text, int width) {
  return getWrapperStyle(width).Render(styling::Sanitize(text));
}

// Errors and session labels quote the service (titles, names, answer bodies), whose text may
// not colour anything either: it is drawn without any escape sequence of its own.
std::string Plain(std::string_view text, const Style& style, int width) {
  return style.Render(getWrapperStyle(width).Render(styling::StripTerminalControls(text)));
}

std::string Prefixed(std::string_view prefix, std::string_view text, const Style& style, int width) {
  std::string block(prefix);
  block += Wrapped(text, width);
  return style.Render(block);
}

}  // namespace

Style getWrapperStyle(int width) { return Style().Width(width - 4); }

std::string RenderUserMessage(std::string_view text, const Theme& theme, int width) {
  return Prefixed("🙋: ", text, theme.UserMessageStyle, width);
}

std::string RenderTolvaMessage(std::string_view text, const Theme& theme, int width) {
  return Prefixed("🦑: ", text, theme.TolvaMessageStyle, width);
}

std::string RenderActionPreview(std::string_view text, const Theme& theme, int width) {
  return RenderAnyStyle(text, theme.ActionPreviewStyle, width);
}

std::string RenderActionOutput(std::string_view text, const Theme& theme, int width) {
  return RenderAnyStyle(text, theme.ActionOutputStyle, width);
}

std::string RenderAddedLines(std::string_view text, const Theme& theme, int width) {
  return RenderAnyStyle(text, theme.DiffAddedLineStyle, width);
}

std::string RenderDeletedLines(std::string_view text, const Theme& theme, int width) {
  return RenderAnyStyle(text, theme.DiffDeletedLineStyle, width);
}

std::string RenderOriginalLines(std::string_view text, const Theme&, int width) { return Wrapped(text, width); }

std::string RenderTaskTableSelectTaskLabel(std::string_view text, const Theme& theme, int width) {
  return Plain(text, theme.TaskTableSelectTaskLabelStyle, width);
}

std::string RenderHelp(std::string_view text, const Theme& theme, int width) {
  return RenderAnyStyle(text, theme.HelpStyle, width);
}

std::string RenderError(std::string_view text, const Theme& theme, int width) {
  return Plain(text, theme.ErrorMessageStyle, width);
}

std::string RenderTolvaLogoColor(std::string_view text, const Theme& theme, int width) {
  return RenderAnyStyle(text, theme.TolvaLogoStyle, width);
}

std::string RenderAnyStyle(std::string_view text, const Style& style, int width) {
  return style.Render(Wrapped(text, width));
}

}  // namespace tolva::theme
