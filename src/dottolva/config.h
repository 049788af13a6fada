// The configuration: the records decoded from the store, the process-wide current configuration
// and store, and loading and saving config.yaml in the state directory. Used on the main thread
// only: loaded before the terminal interface runs and saved after it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "dottolva/store.h"

namespace tolva::dottolva {

struct ListSessionConfig {
  int FetchLimit = 0;  // "fetch_limit": page size of the session list request
};

struct RequestConfig {
  dottolva::ListSessionConfig ListSessionConfig;  // "list_session_config"
};

struct NewSessionViewConfig {
  int RepoPerPage = 0;  // "repo_per_page": repositories per page in the new-session view
};

struct DisplayConfig {
  dottolva::NewSessionViewConfig NewSessionViewConfig;  // "new_session_view_config"
};

struct DotTolvaConfig {
  std::string Theme;                          // "theme"
  dottolva::RequestConfig RequestConfig;      // "request_config"
  dottolva::DisplayConfig DisplayConfig;      // "display_config"
};

// Field-named JSON, as the "Loaded config" record shows the configuration.
void to_json(nlohmann::ordered_json& j, const DotTolvaConfig& c);

// Registers the built-in defaults ("theme" dark, "request_config.list_session_config.fetch_limit"
// 50, "display_config.new_session_view_config.repo_per_page" 10) in `store` and returns a record
// holding the same values.
DotTolvaConfig newDefaultConfig(Store& store);

// The current configuration: the defaults from program start, refreshed by LoadConfig.
const DotTolvaConfig& CurrentConfig();
// The process-wide store; its "theme" key is read and set at run time by the interface.
Store& ConfigStore();

// Reads config.yaml from the state directory, if there is one, into the store and the current
// configuration. Failures are logged and leave the defaults in force.
void LoadConfig();
// Writes every setting of the store back to the file LoadConfig found, or else to a new
// config.yaml in the state directory (never overwriting one). Failures are logged.
void SaveConfig();

}  // namespace tolva::dottolva
