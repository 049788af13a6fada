/*
 * Colours a patch line by line and shows it in a scrolling viewport. The constructor does all the
 * colouring, at the width it finds then, and hands the joined text to the viewport; later messages
 * go to the viewport alone. The shared attributes are kept by pointer, so they must outlive the
 * view.
 */
#include "tui/viewer/pager.h"

#include <fmt/format.h>

#include "base/log.h"
#include "theme/render.h"
#include "tui/viewer/frames.h"

namespace tolva::tui {

pagerView NewPagerView(std::string title, std::string_view text, const SharedAttr& attr) {
  return pagerView(std::move(title), text, attr);
}

pagerView::pagerView(std::string title_, std::string_view text, const SharedAttr& attr)
    : title(std::move(title_)), sharedAttr(&attr) {
  base::log::Debug("NewPagerView", "content", text);
  const theme::Theme& t = attr.Theme;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Drops the carriage return of a CRLF line ending so that it does not reach the rendered text.
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string rendered;
    if (line.starts_with("+")) {
      rendered = theme::RenderAddedLines(line, t, attr.Width);
    } else if (line.starts_with("-")) {
      rendered = theme::RenderDeletedLines(line, t, attr.Width);
    } else {
      rendered = theme::RenderOriginalLines(line, t, attr.Width);
    }
    content += (first ? "" : "\n") + rendered;
    // Leaving only after rendering keeps a last line without a line break; "a\n" gives two lines,
    // the second empty.
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  viewport = widgets::Viewport(attr.Width, PartViewportHeight(attr.Height));
  viewport.SetContent(content);
}

std::string pagerView::headerView() const { return diffHeaderView(title, viewport.Width()); }
std::string pagerView::footerView() const { return diffFooterView(viewport.ScrollPercent(), viewport.Width()); }

std::string pagerView::View() const {
  // A default-constructed view has no attributes to draw with.
  if (!sharedAttr) return "";
  return fmt::format("{}\n{}\n{}\n{}", headerView(), viewport.View(), footerView(),
                     theme::RenderHelp("esc: go back", sharedAttr->Theme, sharedAttr->Width));
}

}  // namespace tolva::tui
