/*
 * Gives a pager one short patch and compares its content with the theme's line renderers at the
 * same width, then searches the whole view for the title, the help and carriage returns.
 */
#include "tui/viewer/pager.h"

#include <gtest/gtest.h>

#include "styling/profile.h"
#include "theme/render.h"

namespace tolva::tui {
namespace {

TEST(Pager, ColoursLinesByTheirFirstCharacter) {
  styling::SetDefaultProfile(styling::Profile::Ascii);
  SharedAttr attr;
  attr.Width = 60;
  attr.Height = 20;
  attr.Theme = theme::DarkTheme();
  auto p = NewPagerView("Local Changes", "+++ b/x\r\n-gone\r\n context\n", attr);
  const theme::Theme& t = attr.Theme;
  // The +++ line counts as added by its first character, and the final newline leaves a fourth,
  // empty line.
  std::string want = theme::RenderAddedLines("+++ b/x", t, 60) + "\n" + theme::RenderDeletedLines("-gone", t, 60) + "\n" +
                     theme::RenderOriginalLines(" context", t, 60) + "\n" + theme::RenderOriginalLines("", t, 60);
  EXPECT_EQ(p.content, want);
  std::string view = p.View();
  EXPECT_NE(view.find("│ Local Changes ├"), std::string::npos);
  EXPECT_NE(view.find("esc: go back"), std::string::npos);
  EXPECT_EQ(view.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace tolva::tui
