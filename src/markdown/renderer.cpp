#include "markdown/renderer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <mutex>

#include "markdown/layout.h"
#include "styling/ansi.h"
#include "styling/width.h"
#include "styling/wrap.h"

namespace tolva::markdown {
namespace {

constexpr const char* kExtensions[] = {"table", "strikethrough", "tasklist", "autolink"};

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

// The parser decodes character references, so "&#27;" becomes ESC and "&#x9b;" a C1 control
// after the text was cleaned; every text the layout can draw is cleaned once more where it has
// its final characters. None of it is ours, so nothing of an escape stays, colours included.
void StripDecodedControls(cmark_node* doc) {
  std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> it(cmark_iter_new(doc), cmark_iter_free);
  for (auto ev = cmark_iter_next(it.get()); ev != CMARK_EVENT_DONE; ev = cmark_iter_next(it.get())) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(it.get());
    if (const char* literal = cmark_node_get_literal(node)) {
      if (std::string clean = styling::StripTerminalControls(literal); clean != literal) {
        cmark_node_set_literal(node, clean.c_str());
      }
    }
    if (const char* url = cmark_node_get_url(node)) {
      if (std::string clean = styling::StripTerminalControls(url); clean != url) cmark_node_set_url(node, clean.c_str());
    }
  }
}

void RegisterExtensions() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

}  // namespace

base::Result<Renderer> Renderer::New(RendererOptions options) {
  RegisterExtensions();
  for (const char* name : kExtensions) {
    if (!cmark_find_syntax_extension(name)) {
      return base::Fail(std::string("markdown extension not available: ") + name);
    }
  }
  bool dark = true;
  switch (options.Style) {
    case StyleChoice::Dark: break;
    case StyleChoice::Light: dark = false; break;
    case StyleChoice::Auto:
      dark = (options.Env ? DetectBackground(options.Env) : DetectBackground()) == Background::Dark;
      break;
  }
  return Renderer(std::move(options), dark ? &DarkStyles() : &LightStyles());
}

base::Result<std::string> Renderer::Render(std::string_view markdown) const {
  // Only the renderer's own escapes may reach the terminal; bytes that are not UTF-8 become
  // U+FFFD in the parser, so no stray byte is read as a control by the terminal.
  std::string clean = styling::Sanitize(styling::Strip(markdown));

  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
  if (!parser) return base::Fail("failed to create the markdown parser");
  for (const char* name : kExtensions) {
    cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser.get(), clean.data(), clean.size());
  std::unique_ptr<cmark_node, NodeDeleter> doc(cmark_parser_finish(parser.get()));
  if (!doc) return base::Fail("failed to parse the markdown text");
  StripDecodedControls(doc.get());

  detail::Layout layout{
      .styles = *styles_,
      .profile = options_.Profile.value_or(styling::DefaultProfile()),
      .preserveNewLines = options_.PreserveNewLines,
      .text = styles_->Text,
  };
  std::string out = detail::RenderBlock(layout, doc.get(), options_.WordWrap);
  // Deep nesting and tables of many columns can need more room than the width has; their lines
  // are broken as well, since a line wider than the terminal would upset the layout around it.
  if (options_.WordWrap > 0 && styling::Width(out) > options_.WordWrap) {
    out = styling::WordWrap(out, options_.WordWrap);
  }
  return out;
}

}  // namespace tolva::markdown
