// The look of the interface: 35 named text styles (and a few more), in a dark and a light variant.
#pragma once

#include "styling/style.h"

namespace tolva::theme {

using styling::Style;

struct Theme {
  Style UserMessageStyle;
  Style TolvaMessageStyle;
  Style ActionOutputStyle;
  Style ActionPreviewStyle;
  Style DiffAddedLineStyle;
  Style DiffDeletedLineStyle;
  Style ErrorMessageStyle;
  Style PlanWidgetStyle;
  Style ChoiceBoxStyle;
  Style HelpStyle;
  Style SpinnerStyle;
  Style TextAreaBorderStyle;
  Style TolvaLogoStyle;
  Style TolvaWelcomeStyle;
  Style SlashCmdStyle;
  Style SlashCmdItemSelectedStyle;
  Style SlashCmdEnabledItemStyle;
  Style SlashCmdDisabledItemStyle;
  Style TaskTableStyle;
  Style TaskTableHeaderStyle;
  Style TaskTableRowSelectedStyle;
  Style TaskTableSearchStyle;
  Style TaskTableSelectTaskLabelStyle;
  Style OptionTableHeaderStyle;
  Style RepoStyle;
  Style RepoItemSelectedStyle;
  Style RepoItemStyle;
  Style RepoBranchStyle;
  Style DiffFileTreeStyle;
  Style DiffFileTreeSelectedStyle;
  Style DiffLeftColumnStyle;
  Style DiffRightColumnStyle;
  Style DiffSeparatorStyle;
  Style DiffLineNumberStyle;
  Style DiffContextLineStyle;
  // Beyond the 35: the changed words inside an edited line, stronger than the line's own style.
  Style DiffAddedWordStyle;
  Style DiffDeletedWordStyle;
  // Code colours in the diff viewer (foreground only: the line keeps its background).
  Style SyntaxKeywordStyle;
  Style SyntaxTypeStyle;
  Style SyntaxStringStyle;
  Style SyntaxCommentStyle;
  Style SyntaxNumberStyle;
  Style SyntaxPreprocStyle;
  Style SyntaxFunctionStyle;
  // The frame of the diff viewer's focused panel (the file tree or the diff).
  Style DiffFocusedPanelStyle;

  bool operator==(const Theme&) const = default;
};

// Built once on first use and never changed; copy freely.
const Theme& DarkTheme();
const Theme& LightTheme();

}  // namespace tolva::theme
