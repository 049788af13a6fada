// The user's config.yaml: read into the settings store as start-up reads it, then written back
// as the program saves it. Writing must lose nothing: what was written reads back to the same
// settings, so a second save writes the same text.
#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "dottolva/config.h"
#include "dottolva/store.h"
#include "fuzz/fuzz_target.h"

namespace {

using namespace tolva;

// Reads YAML text into a store that has the program's defaults; false when it is not YAML.
bool Load(std::string_view text, dottolva::Store& store) {
  dottolva::newDefaultConfig(store);
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception&) {
    return false;
  }
  return store.SetFileValues(root).has_value();
}

}  // namespace

TOLVA_FUZZ_TARGET(config_yaml) {
  dottolva::Store store;
  if (!Load(fuzz::AsText(data, size), store)) return 0;
  // What the configuration record and the interface read.
  for (const char* key : {"theme", "request_config.list_session_config.fetch_limit",
                          "display_config.new_session_view_config.repo_per_page", "request_config"}) {
    (void)store.GetString(key);
    (void)store.Get(key);
  }
  std::string once = store.ToYAML();
  dottolva::Store reread;
  FUZZ_CHECK_MSG(Load(once, reread), fmt::format("the saved configuration does not read back: {}", fuzz::Quote(once)));
  std::string twice = reread.ToYAML();
  FUZZ_CHECK_MSG(once == twice, fmt::format("saving again changed the configuration: {} became {}",
                                            fuzz::Quote(once), fuzz::Quote(twice)));
  return 0;
}
