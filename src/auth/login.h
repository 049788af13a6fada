// The end of both login flows: the authorization code exchanged for a token, the token stored,
// and an authorized client for it.
#pragma once

#include <memory>
#include <string_view>

#include "auth/client.h"
#include "auth/login_server.h"
#include "auth/oauth.h"
#include "base/context.h"

namespace tolva::auth {

// Browser flow: waits for the loopback receiver's code (until it arrives, the receiver gives
// up, or `ctx` ends), exchanges it together with the PKCE `verifier` whose challenge the
// authorization URL carried, and stores the token. The verifier means a code that some other
// local process caught or injected is worthless to it.
base::Result<std::shared_ptr<flow::HttpClient>> AuthWithWeb(const base::Context& ctx, const OAuthConfig& config,
                                                            CodeChannel& codes, std::string_view verifier);
base::Result<std::shared_ptr<flow::HttpClient>> AuthWithWeb(const base::Context& ctx, const OAuthConfig& config,
                                                            CodeChannel& codes, std::string_view verifier,
                                                            const Deps& deps);

// Manual flow: exchanges a pasted code together with the PKCE verifier and stores the token.
base::Result<std::shared_ptr<flow::HttpClient>> AuthWithManualCodePKCE(const base::Context& ctx,
                                                                       const OAuthConfig& config,
                                                                       std::string_view code,
                                                                       std::string_view verifier);
base::Result<std::shared_ptr<flow::HttpClient>> AuthWithManualCodePKCE(const base::Context& ctx,
                                                                       const OAuthConfig& config,
                                                                       std::string_view code,
                                                                       std::string_view verifier, const Deps& deps);

}  // namespace tolva::auth
