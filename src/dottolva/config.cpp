/*
 * Moves the settings between config.yaml, the layered store and the typed record that
 * CurrentConfig returns. Loading refills the store's file layer and then decodes three keys from
 * the merged layers into the record. Saving works from the store alone, so a change made only to
 * the record would not reach the file. The path and the unreadable flag that LoadConfig leaves in
 * the shared state decide whether SaveConfig replaces a file, copies it aside first or creates a
 * new one.
 */
#include "dottolva/config.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/log.h"
#include "dottolva/dottolva.h"
#include "dottolva/state.h"
#include "fs/atomic_write.h"
#include "fs/path.h"

namespace tolva::dottolva {

namespace log = base::log;
using detail::TheState;

namespace {

constexpr const char* kThemeKey = "theme";
// Each dot is one level of nesting in the file: fetch_limit under list_session_config under
// request_config.
constexpr const char* kFetchLimitKey = "request_config.list_session_config.fetch_limit";
constexpr const char* kRepoPerPageKey = "display_config.new_session_view_config.repo_per_page";
constexpr const char* kConfigName = "config";
constexpr const char* kConfigType = "yaml";

// Decodes one field, keeping its current value and noting the problem when the stored value
// does not fit. Numbers written as quoted text are accepted.
void decodeInt(const Store& store, const char* key, int& field, std::vector<std::string>& problems) {
  auto v = store.Get(key);
  if (!v) return;
  if (v->IsScalar()) {
    try {
      field = v->as<int>();
      return;
    } catch (const YAML::Exception&) {
    }
    // Whole numbers in another notation fail as<int> but pass here: 50.0 gives 50 and 1e2 gives
    // 100, while 2.5 is refused. The bound keeps the cast within int.
    try {
      double d = v->as<double>();
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 2147483647.0) {
        field = static_cast<int>(d);
        return;
      }
    } catch (const YAML::Exception&) {
    }
  }
  problems.push_back(fmt::format("'{}' expected an integer, got {}", key,
                                 v->IsScalar() ? "\"" + v->Scalar() + "\"" : std::string("a collection")));
}

void decodeString(const Store& store, const char* key, std::string& field, std::vector<std::string>& problems) {
  auto v = store.Get(key);
  if (!v) return;
  if (v->IsScalar()) {
    field = v->Scalar();
  } else if (v->IsNull()) {
    // A key with nothing after it is null and empties the text, unlike a missing key, which leaves
    // the field alone.
    field.clear();
  } else {
    problems.push_back(fmt::format("'{}' expected a text, got a collection", key));
  }
}

// What LoadConfig found in the state directory.
enum class Found { No, Yes };

Found findConfigFile(const std::string& dir, std::string& path) {
  if (dir.empty()) return Found::No;
  path = fmt::format("{}/{}.{}", dir, kConfigName, kConfigType);
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? Found::Yes : Found::No;
}

// Fails when the file cannot be read, is not valid YAML or has something other than a mapping at
// the top; the file layer then stays as it was. An empty file parses as null and counts as holding
// no settings.
base::Status readInto(Store& store, const std::string& path) {
  auto text = fs::ReadFile(path);
  if (!text) return std::unexpected(text.error());
  YAML::Node root;
  try {
    root = YAML::Load(*text);
  } catch (const YAML::Exception& e) {
    return base::Fail(fmt::format("While parsing config: {}", e.what()));
  }
  return store.SetFileValues(root);
}

// Copies the file at `path` to a new file beside it ("config.yaml.unreadable", or with ".1",
// ".2"... when that exists); returns the copy's path.
base::Result<std::string> keepCopy(const std::string& path) {
  auto text = fs::ReadFile(path);
  if (!text) return std::unexpected(text.error());
  for (int n = 0; n < 100; ++n) {
    std::string copy = path + ".unreadable" + (n == 0 ? std::string() : fmt::format(".{}", n));
    auto st = fs::WriteFileAtomic(copy, *text, 0600, fs::WriteMode::CreateNew);
    if (st) return copy;
    struct stat existing {};
    // If something already holds this name, even a dangling link, the next number is tried; if
    // nothing does, the write failed for another reason and that error is returned at once.
    if (::lstat(copy.c_str(), &existing) != 0) return std::unexpected(st.error());
  }
  return base::Fail("too many copies of unreadable config files beside " + path);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const DotTolvaConfig& c) {
  // The doubled braces matter: {{"FetchLimit", 50}} becomes an object, while {"FetchLimit", 50}
  // alone would become an array of two elements.
  j = nlohmann::ordered_json{
      {"Theme", c.Theme},
      {"RequestConfig", {{"ListSessionConfig", {{"FetchLimit", c.RequestConfig.ListSessionConfig.FetchLimit}}}}},
      {"DisplayConfig",
       {{"NewSessionViewConfig", {{"RepoPerPage", c.DisplayConfig.NewSessionViewConfig.RepoPerPage}}}}},
  };
}

// The store and the record must be given the same values. State's constructor calls this while
// TheState() is still creating its object, so the store comes in as a parameter; calling
// ConfigStore() here would re-enter that initialization.
DotTolvaConfig newDefaultConfig(Store& store) {
  store.SetDefault(kThemeKey, "dark");
  store.SetDefault(kFetchLimitKey, YAML::Node(50));
  store.SetDefault(kRepoPerPageKey, YAML::Node(10));
  DotTolvaConfig config;
  config.Theme = "dark";
  config.RequestConfig.ListSessionConfig.FetchLimit = 50;
  config.DisplayConfig.NewSessionViewConfig.RepoPerPage = 10;
  return config;
}

const DotTolvaConfig& CurrentConfig() { return TheState().config; }
Store& ConfigStore() { return TheState().store; }

void LoadConfig() {
  auto& state = TheState();
  std::string path;
  // Drops what an earlier load left, so a file that has since gone or broken leaves no path or
  // values behind. Defaults and values set at run time live in other layers and stay.
  state.store.SetConfigFileUsed("");
  state.config_unreadable = false;
  (void)state.store.SetFileValues(YAML::Node());
  if (findConfigFile(state.state_dir, path) == Found::No) {
    log::Info("No config file found, creating a new one", "path", state.state_dir);
  } else {
    // A file that is there but unreadable is still the file to write back to.
    state.store.SetConfigFileUsed(path);
    if (auto read = readInto(state.store, path)) {
      log::Info("Use existing config file", "path", path);
    } else {
      log::Error("Unknown error when loading config file", "err", read.error());
      state.config_unreadable = true;
    }
  }

  std::vector<std::string> problems;
  // Starting from the current record lets a value that does not fit leave its field unchanged
  // while the others still load: on a first load with fetch_limit "abc", the theme is taken and
  // FetchLimit stays 50.
  DotTolvaConfig config = state.config;
  decodeString(state.store, kThemeKey, config.Theme, problems);
  decodeInt(state.store, kFetchLimitKey, config.RequestConfig.ListSessionConfig.FetchLimit, problems);
  decodeInt(state.store, kRepoPerPageKey, config.DisplayConfig.NewSessionViewConfig.RepoPerPage, problems);
  state.config = config;
  if (!problems.empty()) {
    std::string text = fmt::format("{} error(s) decoding: {}", problems.size(), fmt::join(problems, "; "));
    log::Error("Failed to unmarshal config", "err", text);
  }
  log::Info("Loaded config", "config", log::Lazy([&state] {
              nlohmann::ordered_json j = state.config;
              // Without `replace`, dump would throw if the theme's text were not valid UTF-8.
              return log::RawJSON{j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
            }));
}

void SaveConfig() {
  auto& state = TheState();
  std::string text = state.store.ToYAML();
  const std::string& used = state.store.ConfigFileUsed();
  if (!used.empty()) {
    // The user's hand edits with a typo in them are kept, not replaced by the defaults.
    if (state.config_unreadable) {
      auto kept = keepCopy(used);
      if (!kept) {
        log::Error("Failed to write config", "err",
                   base::Error::Wrap("the unreadable file could not be copied first, so it was left as it is",
                                     kept.error()),
                   "path", used);
        return;
      }
      log::Warn("Kept a copy of the unreadable config file", "path", *kept);
      // One copy is enough: the next save would otherwise copy the program's own output.
      state.config_unreadable = false;
    }
    auto written = fs::WriteFileAtomic(used, text, 0644, fs::WriteMode::Replace);
    if (!written) {
      log::Error("Failed to write config", "err", written.error(), "path", used);
      return;
    }
    log::Info("Config is saved to", "path", used);
    return;
  }
  std::string path = fmt::format("{}/{}.{}", state.state_dir, kConfigName, kConfigType);
  // With no state directory `path` is "/config.yaml", which is then only logged, never written.
  base::Status written = state.state_dir.empty()
                             ? base::Fail("the state directory is unknown (no home directory was found)")
                             : fs::WriteFileAtomic(path, text, 0644, fs::WriteMode::CreateNew);
  if (!written) {
    log::Error("Failed to save config as", "path", path, "err", written.error());
    return;
  }
  log::Info("Config is saved as", "path", path);
}

}  // namespace tolva::dottolva
