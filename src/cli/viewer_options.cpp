/*
 * Fills a fresh options value from two settings in the process-wide store; fields not set here
 * keep their defaults.
 */
#include "cli/viewer_options.h"

#include "dottolva/config.h"

namespace tolva::cli {

tui::DiffViewOptions ViewerOptionsFromConfig() {
  tui::DiffViewOptions o;
  o.Aligned = dottolva::ConfigStore().GetBool("display_config.diff_view_config.aligned_rows").value_or(false);
  o.Syntax = dottolva::ConfigStore().GetBool("display_config.diff_view_config.syntax_colours").value_or(false);
  return o;
}

}  // namespace tolva::cli
