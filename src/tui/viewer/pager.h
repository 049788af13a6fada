// The pager: a diff as coloured text in a scrolling viewport, under a title and over the scroll
// position. Its parent creates it, forwards messages, draws it, and handles esc itself.
#pragma once

#include <string>
#include <string_view>

#include "term/commands.h"
#include "tui/shared.h"
#include "widgets/viewport.h"

namespace tolva::tui {

class pagerView {
 public:
  pagerView() = default;
  pagerView(std::string title, std::string_view text, const SharedAttr& attr);

  term::Cmd Init() { return nullptr; }
  term::Cmd Update(const term::Msg& msg) { return viewport.Update(msg); }
  std::string View() const;
  std::string headerView() const;
  std::string footerView() const;

  std::string content;
  std::string title;
  const SharedAttr* sharedAttr = nullptr;
  widgets::Viewport viewport;
};

pagerView NewPagerView(std::string title, std::string_view text, const SharedAttr& attr);

}  // namespace tolva::tui
