// Deployment settings: compiled-in defaults, each overridable by an environment variable
// TOLVA_<NAME>. They are never command-line options.
#pragma once

#include <string>

namespace tolva::base {

struct Settings {
  std::string ApiUrl;             // TOLVA_API_URL
  std::string WebUrl;             // TOLVA_WEB_URL
  std::string DocsUrl;            // TOLVA_DOCS_URL
  std::string CodeHostUrl;        // TOLVA_CODE_HOST_URL (with a trailing slash)
  std::string AuthcodeUrl;        // TOLVA_AUTHCODE_URL
  std::string OAuthClientId;      // TOLVA_OAUTH_CLIENT_ID
  std::string OAuthClientSecret;  // TOLVA_OAUTH_CLIENT_SECRET
  std::string OAuthAuthUrl;       // TOLVA_OAUTH_AUTH_URL
  std::string OAuthTokenUrl;      // TOLVA_OAUTH_TOKEN_URL
  std::string OAuthScope;         // TOLVA_OAUTH_SCOPE
  std::string UpdateUrl;          // TOLVA_UPDATE_URL; empty disables the update check
  std::string ComicUrl;           // TOLVA_COMIC_URL
  std::string SpeciesUrl;         // TOLVA_SPECIES_URL
  std::string AnimationUrl;       // TOLVA_ANIMATION_URL
};

// The built-in defaults, ignoring the environment.
Settings DefaultSettings();
// The defaults with the environment's overrides applied. A variable that is set but empty
// overrides too (an empty update URL disables the update check).
Settings SettingsFromEnv();
// The process-wide settings, read from the environment once, on first use.
const Settings& GetSettings();

// Build-time values.
const char* Version();
const char* Commit();
const char* BuildDate();

}  // namespace tolva::base
