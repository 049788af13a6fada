// Inline content: text runs, emphasis, code, links and line breaks, each run painted with the
// styles of the elements around it.
#include <string>

#include "markdown/layout.h"

namespace tolva::markdown::detail {
namespace {

// The view points into memory owned by the node, so it must not outlive the tree. A node without a
// literal gives an empty view.
std::string_view Literal(cmark_node* node) {
  const char* s = cmark_node_get_literal(node);
  return s ? std::string_view(s) : std::string_view();
}

std::string_view TypeName(cmark_node* node) {
  const char* s = cmark_node_get_type_string(node);
  return s ? std::string_view(s) : std::string_view();
}

std::string RenderInlinesAt(const Layout& layout, cmark_node* node, const styling::Style& base, int depth);

void RenderInline(const Layout& layout, cmark_node* node, const styling::Style& style, std::string& out, int depth) {
  const MarkdownStyles& st = layout.styles;
  // Whatever this element holds is one level deeper.
  auto RenderInlines = [depth](const Layout& l, cmark_node* n, const styling::Style& s) {
    // The lambda hides the outer RenderInlines on purpose: that one starts again at depth 0, and
    // the nesting limit would then never be reached.
    return RenderInlinesAt(l, n, s, depth + 1);
  };
  // Stops the recursion for deeply nested emphasis or links; the remaining text is kept in the
  // style reached so far.
  if (depth > kMaxNesting) {
    out += Paint(layout, style, FlatText(node, layout.preserveNewLines));
    return;
  }
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
      out += Paint(layout, style, Literal(node));
      return;
    case CMARK_NODE_SOFTBREAK:
      out += layout.preserveNewLines ? "\n" : " ";
      return;
    case CMARK_NODE_LINEBREAK:
      out += "\n";
      return;
    case CMARK_NODE_CODE:
      // Combined with the surrounding style, so code within strong text or a heading takes that
      // into account.
      out += Paint(layout, st.Code.Inherit(style), Literal(node));
      return;
    case CMARK_NODE_EMPH:
      out += RenderInlines(layout, node, st.Emphasis.Inherit(style));
      return;
    case CMARK_NODE_STRONG:
      out += RenderInlines(layout, node, st.Strong.Inherit(style));
      return;
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE: {
      const char* url = cmark_node_get_url(node);
      std::string text = RenderInlines(layout, node, st.Link.Inherit(style));
      // The plain text under the link, to compare with its address.
      std::string plain = FlatText(node, false);
      bool image = cmark_node_get_type(node) == CMARK_NODE_IMAGE;
      if (image) out += Paint(layout, style, "Image: ");
      out += text;
      // The address is added only when it tells the reader more: text "docs" with address "/a"
      // gives "docs /a", while a link whose text equals its address is printed once.
      if (url && *url && plain != url) out += Paint(layout, st.LinkURL, std::string(" ") + url);
      return;
    }
    default:
      break;
  }
  if (TypeName(node) == "strikethrough") {
    out += RenderInlines(layout, node, st.Strikethrough.Inherit(style));
    return;
  }
  // Anything else (footnote references, unknown extensions): its text as it is.
  out += Paint(layout, style, Literal(node));
  // Content held in child nodes would be lost with the literal alone; for a leaf this adds
  // nothing.
  out += RenderInlines(layout, node, style);
}

// Siblings share one depth and append to one string in document order; only going into an
// element's children raises the depth.
std::string RenderInlinesAt(const Layout& layout, cmark_node* node, const styling::Style& base, int depth) {
  std::string out;
  for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) RenderInline(layout, c, base, out, depth);
  return out;
}

}  // namespace

// Inline nesting is counted from 0 for each block, apart from the block depth kept in the layout.
std::string RenderInlines(const Layout& layout, cmark_node* node, const styling::Style& base) {
  return RenderInlinesAt(layout, node, base, 0);
}

}  // namespace tolva::markdown::detail
