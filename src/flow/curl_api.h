// libcurl, opened on the first transfer rather than at program start: loading it and the
// libraries it pulls in costs more than everything else a short command does.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

#include "base/error.h"

namespace tolva::flow {

struct CurlApi {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

// The loaded and initialised library, or null with `error` saying why it could not be loaded.
const CurlApi* LoadCurl(std::string* error);

// Puts the limits every transfer of `url` runs under on `easy`: http and https only (https
// never redirected to http), at most `max_redirects` redirects when `follow`, at most
// `max_body` bytes, and `stall_ms` without progress (connecting included) before giving up.
// Every option is checked: a library too old for the text form of the protocol lists gets the
// older bit masks, and a limit that cannot be set at all fails with the option's name rather
// than running without it.
base::Status SetSafetyLimits(const CurlApi& api, CURL* easy, const std::string& url, bool follow, long max_redirects,
                             size_t max_body, long stall_ms);

}  // namespace tolva::flow
