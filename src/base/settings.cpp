/*
 * Fills a settings struct from compiled-in constants, then lets environment variables replace
 * single fields. GetSettings runs that sequence on its first call and returns the same object from
 * then on, so a variable changed later in the process has no effect on it.
 */
#include "base/settings.h"

#include <cstdlib>

#include "base/build_info.h"
#include "base/build_settings.h"

namespace tolva::base {

namespace {
// getenv returns null only for an unset variable, which leaves the default in place; a variable
// set to nothing yields an empty string and clears the field.
void Override(std::string& field, const char* env) {
  if (const char* v = std::getenv(env)) field = v;
}
}  // namespace

Settings DefaultSettings() {
  // Designated initialisers must follow the declaration order in Settings, and a field missing
  // here would silently start as an empty string.
  return Settings{
      .ApiUrl = build::kApiUrl,
      .WebUrl = build::kWebUrl,
      .DocsUrl = build::kDocsUrl,
      .CodeHostUrl = build::kCodeHostUrl,
      .AuthcodeUrl = build::kAuthcodeUrl,
      .OAuthClientId = build::kOAuthClientId,
      .OAuthClientSecret = build::kOAuthClientSecret,
      .OAuthAuthUrl = build::kOAuthAuthUrl,
      .OAuthTokenUrl = build::kOAuthTokenUrl,
      .OAuthScope = build::kOAuthScope,
      .UpdateUrl = build::kUpdateUrl,
      .ComicUrl = build::kComicUrl,
      .SpeciesUrl = build::kSpeciesUrl,
      .AnimationUrl = build::kAnimationUrl,
  };
}

Settings SettingsFromEnv() {
  Settings s = DefaultSettings();
  Override(s.ApiUrl, "TOLVA_API_URL");
  Override(s.WebUrl, "TOLVA_WEB_URL");
  Override(s.DocsUrl, "TOLVA_DOCS_URL");
  Override(s.CodeHostUrl, "TOLVA_CODE_HOST_URL");
  Override(s.AuthcodeUrl, "TOLVA_AUTHCODE_URL");
  Override(s.OAuthClientId, "TOLVA_OAUTH_CLIENT_ID");
  Override(s.OAuthClientSecret, "TOLVA_OAUTH_CLIENT_SECRET");
  Override(s.OAuthAuthUrl, "TOLVA_OAUTH_AUTH_URL");
  Override(s.OAuthTokenUrl, "TOLVA_OAUTH_TOKEN_URL");
  Override(s.OAuthScope, "TOLVA_OAUTH_SCOPE");
  Override(s.UpdateUrl, "TOLVA_UPDATE_URL");
  Override(s.ComicUrl, "TOLVA_COMIC_URL");
  Override(s.SpeciesUrl, "TOLVA_SPECIES_URL");
  Override(s.AnimationUrl, "TOLVA_ANIMATION_URL");
  return s;
}

// The static's initialiser runs once even if several threads make the first call together.
const Settings& GetSettings() {
  // Never destroyed: background tasks may still read it while the process exits.
  static const Settings* settings = new Settings(SettingsFromEnv());
  return *settings;
}

const char* Version() { return build::kVersion; }
const char* Commit() { return build::kCommit; }
const char* BuildDate() { return build::kBuildDate; }

}  // namespace tolva::base
