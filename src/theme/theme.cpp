/*
 * Builds the two colour schemes the interface draws with. MakeDark and MakeLight each start from a
 * default Theme and assign its styles one after another, and DarkTheme and LightTheme hand out the
 * finished objects by const reference. Both builders assign the same fields in the same order. A
 * field missing from one of them still compiles and leaves that variant with an unstyled default,
 * so a new style belongs in both.
 */
#include "theme/theme.h"

namespace tolva::theme {
namespace {

using styling::AsciiBorder;
using styling::NormalBorder;
using styling::RoundedBorder;

// A style that sets nothing but the text colour; further setters can be chained onto the result,
// as the welcome line does with bold.
Style Fg(const char* color) { return Style().Foreground(color); }

Theme MakeDark() {
  Theme t;
  t.UserMessageStyle = Fg("#fbfcd4");
  t.TolvaMessageStyle = Fg("#f531ca");
  // Output and preview share one colour, in the light variant too, so colour alone does not tell
  // them apart.
  t.ActionOutputStyle = Fg("#f7cb05");
  t.ActionPreviewStyle = Fg("#f7cb05");
  t.DiffAddedLineStyle = Fg("#09bd12");
  t.DiffDeletedLineStyle = Fg("#e34927");
  t.ErrorMessageStyle = Fg("#FF5252");
  t.PlanWidgetStyle = Style().Border(RoundedBorder()).BorderForeground("69");
  t.ChoiceBoxStyle = Fg("#cc7306");
  t.HelpStyle = Fg("#bf8555ff");
  t.SpinnerStyle = Fg("69");
  t.TextAreaBorderStyle = Style().Border(AsciiBorder()).Padding(0, 1, 0, 1).Foreground("#f2df0f").BorderForeground("#f5efb5");
  // Also paints the animation's frames, whose own colours tolvaAnimation::View removes.
  t.TolvaLogoStyle = Fg("#b05abf");
  t.TolvaWelcomeStyle = Fg("#b05abf").Bold(true);
  t.SlashCmdStyle = Style().Margin(1, 2);
  t.SlashCmdItemSelectedStyle = Fg("170");
  t.SlashCmdEnabledItemStyle = Style();
  t.SlashCmdDisabledItemStyle = Fg("#4A4A4A");
  t.TaskTableStyle = Style().Border(RoundedBorder()).BorderForeground("240");
  t.TaskTableHeaderStyle = Style().Border(RoundedBorder()).BorderForeground("240").Bold(true);
  t.TaskTableRowSelectedStyle = Fg("229").Background("57").Bold(false);
  t.TaskTableSearchStyle = Style().Padding(0, 1, 0, 1).Foreground("#f2df0f").BorderForeground("#f5efb5");
  // Drawn around text already laid out at width − 4: at width 80 the block is 76 cells, which
  // leaves four for this frame.
  t.TaskTableSelectTaskLabelStyle = Style().Border(RoundedBorder()).Foreground("#b05abf");
  t.OptionTableHeaderStyle = Style().BorderBottom(true);
  t.RepoStyle = Style().Margin(1, 2);
  t.RepoItemSelectedStyle = Fg("170");
  t.RepoItemStyle = Style();
  t.RepoBranchStyle = Fg("#616362");
  // Just the second of the four side flags is on, so the border runs along one side of the tree
  // instead of framing it.
  t.DiffFileTreeStyle = Style()
                            .Border(NormalBorder(), false, true, false, false)
                            .BorderForeground("#3C3C3C")
                            .Background("#1E1E1E")
                            .Foreground("#CCCCCC")
                            .Padding(0, 1, 0, 1);
  t.DiffFileTreeSelectedStyle = Style().Background("#094771").Foreground("#FFFFFF");
  t.DiffLeftColumnStyle = Style().Background("#2D1B1B").Foreground("#CCCCCC");
  t.DiffRightColumnStyle = Style().Background("#1B2D1B").Foreground("#CCCCCC");
  t.DiffSeparatorStyle = Fg("#3C3C3C");
  // Line numbers, context lines and the file tree share one background here, so a change to it
  // belongs in all three.
  t.DiffLineNumberStyle = Fg("#858585").Background("#1E1E1E");
  t.DiffContextLineStyle = Style().Background("#1E1E1E").Foreground("#CCCCCC");
  // The word styles set a background as well as a foreground, because they mark a span inside a
  // line that has colours of its own.
  t.DiffAddedWordStyle = Style().Background("#1D5C22").Foreground("#7CFC84").Bold(true);
  t.DiffDeletedWordStyle = Style().Background("#6B2014").Foreground("#FFA08A").Bold(true);
  t.SyntaxKeywordStyle = Fg("#569CD6");
  t.SyntaxTypeStyle = Fg("#4EC9B0");
  t.SyntaxStringStyle = Fg("#CE9178");
  t.SyntaxCommentStyle = Fg("#6A9955");
  t.SyntaxNumberStyle = Fg("#B5CEA8");
  t.SyntaxPreprocStyle = Fg("#C586C0");
  t.SyntaxFunctionStyle = Fg("#DCDCAA");
  t.DiffFocusedPanelStyle = Style().Border(RoundedBorder()).BorderForeground("#00FF00");
  return t;
}

// Differs from the dark variant in colours alone: borders, padding, margins and bold match field
// by field, so switching variants does not move the layout.
Theme MakeLight() {
  Theme t;
  t.UserMessageStyle = Fg("#1A1A1A");
  t.TolvaMessageStyle = Fg("#5A009D");
  t.ActionOutputStyle = Fg("#005F87");
  t.ActionPreviewStyle = Fg("#005F87");
  t.DiffAddedLineStyle = Fg("#006400");
  t.DiffDeletedLineStyle = Fg("#A50000");
  t.ErrorMessageStyle = Fg("#D32F2F");
  t.PlanWidgetStyle = Style().Border(RoundedBorder()).BorderForeground("240");
  t.ChoiceBoxStyle = Fg("#A55000");
  t.HelpStyle = Fg("244");
  t.SpinnerStyle = Fg("21");
  t.TextAreaBorderStyle = Style().Border(AsciiBorder()).Padding(0, 1, 0, 1).Foreground("#1A1A1A").BorderForeground("240");
  t.TolvaLogoStyle = Fg("#5A009D");
  t.TolvaWelcomeStyle = Fg("#5A009D").Bold(true);
  t.SlashCmdStyle = Style().Margin(1, 2);
  t.SlashCmdItemSelectedStyle = Fg("21");
  t.SlashCmdEnabledItemStyle = Style();
  t.SlashCmdDisabledItemStyle = Fg("#D3D3D3");
  t.TaskTableStyle = Style().Border(RoundedBorder()).BorderForeground("240");
  t.TaskTableHeaderStyle = Style().Border(RoundedBorder()).BorderForeground("240").Bold(true);
  t.TaskTableRowSelectedStyle = Fg("231").Background("25").Bold(false);
  t.TaskTableSearchStyle = Style().Padding(0, 1, 0, 1).Foreground("#1A1A1A").BorderForeground("240");
  t.TaskTableSelectTaskLabelStyle = Style().Border(RoundedBorder()).Foreground("#5A009D");
  t.OptionTableHeaderStyle = Style().BorderBottom(true);
  t.RepoStyle = Style().Margin(1, 2);
  t.RepoItemSelectedStyle = Fg("21");
  t.RepoItemStyle = Style();
  t.RepoBranchStyle = Fg("#616362");
  t.DiffFileTreeStyle = Style()
                            .Border(NormalBorder(), false, true, false, false)
                            .BorderForeground("#E1E4E8")
                            .Background("#F6F8FA")
                            .Foreground("#24292E")
                            .Padding(0, 1, 0, 1);
  t.DiffFileTreeSelectedStyle = Style().Background("#0366D6").Foreground("#FFFFFF");
  t.DiffLeftColumnStyle = Style().Background("#FFEEF0").Foreground("#24292E");
  t.DiffRightColumnStyle = Style().Background("#E6FFED").Foreground("#24292E");
  t.DiffSeparatorStyle = Fg("#E1E4E8");
  // Unlike in the dark variant, line numbers, context lines and the file tree each have a
  // background of their own.
  t.DiffLineNumberStyle = Fg("#586069").Background("#FAFBFC");
  t.DiffContextLineStyle = Style().Background("#FFFFFF").Foreground("#24292E");
  t.DiffAddedWordStyle = Style().Background("#ACF2BD").Foreground("#004D00").Bold(true);
  t.DiffDeletedWordStyle = Style().Background("#FDB8C0").Foreground("#7A0000").Bold(true);
  t.SyntaxKeywordStyle = Fg("#0000FF");
  t.SyntaxTypeStyle = Fg("#267F99");
  t.SyntaxStringStyle = Fg("#A31515");
  t.SyntaxCommentStyle = Fg("#008000");
  t.SyntaxNumberStyle = Fg("#098658");
  t.SyntaxPreprocStyle = Fg("#AF00DB");
  t.SyntaxFunctionStyle = Fg("#795E26");
  t.DiffFocusedPanelStyle = Style().Border(RoundedBorder()).BorderForeground("#00FF00");
  return t;
}

}  // namespace

// The local static is initialised on the first call, and the language makes concurrent first calls
// wait for that one. The reference stays valid until the program's static objects are destroyed.
const Theme& DarkTheme() {
  static const Theme theme = MakeDark();
  return theme;
}

// Built separately from the dark theme, so a program that does not ask for this variant does not
// build it.
const Theme& LightTheme() {
  static const Theme theme = MakeLight();
  return theme;
}

}  // namespace tolva::theme
