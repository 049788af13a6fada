// The connection settings every service operation receives, by value.
#pragma once

#include <memory>
#include <string>

#include "flow/http_client.h"

namespace tolva::flow {

struct RequestConfig {
  std::string TaskID;                  // the conversation's task; empty until its first prompt
  std::string ServerMode;              // carried along, read by no operation
  std::shared_ptr<HttpClient> Client;  // the authorized client; null when nobody is signed in
  std::string ApiUrl;                  // API base URL, no trailing slash
  std::string WebUrl;                  // web base URL, no trailing slash
};

}  // namespace tolva::flow
