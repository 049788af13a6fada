#pragma once
// The shared attributes every screen test starts from.

#include <memory>
#include <utility>

#include "styling/profile.h"
#include "theme/theme.h"
#include "tui/shared.h"

namespace tolva::tui {

// Plain ASCII drawing (so whole screens compare as text), the dark theme, and the service at a
// made-up address, reached through `client` (none: signed out).
inline SharedAttr ScreenTestAttr(std::shared_ptr<flow::HttpClient> client = nullptr) {
  styling::SetDefaultProfile(styling::Profile::Ascii);
  SharedAttr attr;
  attr.Theme = theme::DarkTheme();
  attr.RequestConfig.Client = std::move(client);
  attr.RequestConfig.ApiUrl = "http://svc/v1/rindle";
  attr.RequestConfig.WebUrl = "http://web";
  return attr;
}

}  // namespace tolva::tui
