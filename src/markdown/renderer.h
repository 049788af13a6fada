// Markdown to styled terminal text: GitHub-flavoured Markdown (tables, task lists,
// strikethrough, autolinks) laid out for a width, in the dark or light style. Line breaks
// inside a paragraph are kept, so text written line by line reads as it was written.
// The text is treated as coming from outside: escape sequences and control characters in it
// are removed, so the only escapes in the result are the renderer's own colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "markdown/styles.h"
#include "styling/profile.h"

namespace tolva::markdown {

enum class StyleChoice { Auto, Dark, Light };

struct RendererOptions {
  // Auto picks dark or light from the terminal's background (dark when unknown).
  StyleChoice Style = StyleChoice::Auto;
  // Width in cells that no line of the result exceeds; 0 or less: no wrapping.
  int WordWrap = 80;
  // Keep a paragraph's line breaks (otherwise they become spaces, as in HTML).
  bool PreserveNewLines = true;
  // Colour profile of the output; by default the one styled text uses everywhere.
  std::optional<styling::Profile> Profile;
  // Where Auto reads the environment; by default the process environment.
  styling::EnvLookup Env;
};

class Renderer {
 public:
  static base::Result<Renderer> New(RendererOptions options = {});

  // The rendered text, without a trailing newline.
  base::Result<std::string> Render(std::string_view markdown) const;

  bool Dark() const { return styles_ == &DarkStyles(); }
  const RendererOptions& Options() const { return options_; }

 private:
  Renderer(RendererOptions options, const MarkdownStyles* styles) : options_(std::move(options)), styles_(styles) {}

  RendererOptions options_;
  const MarkdownStyles* styles_;
};

}  // namespace tolva::markdown
