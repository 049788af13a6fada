// The side-by-side viewer's options as the configuration sets them, read by the commands that
// open the viewer (the interface and `tolva remote show`) and handed to it.
#pragma once

#include "tui/viewer/viewer.h"

namespace tolva::cli {

// "display_config.diff_view_config.aligned_rows" and
// "display_config.diff_view_config.syntax_colours" (both false unless set); changed words on.
// The configuration must be loaded.
tui::DiffViewOptions ViewerOptionsFromConfig();

}  // namespace tolva::cli
