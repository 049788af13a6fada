/*
 * Opens libcurl at run time and fills one process-wide table with the functions the transfers call
 * through. The first LoadCurl call does the work, and later calls hand back its outcome, so a
 * failed load is not retried. The table is published only once every symbol has been resolved and
 * the library initialised.
 */
#include "flow/curl_api.h"

#include <mutex>

#include "base/dynamic_library.h"

namespace tolva::flow {

const CurlApi* LoadCurl(std::string* error) {
  static CurlApi api;
  static const CurlApi* loaded = nullptr;
  static std::string failure;
  static std::once_flag once;
  // Concurrent first callers wait here until the attempt has ended, so the reads of `loaded` and
  // `failure` below see its final result.
  std::call_once(once, [] {
    auto lib = base::DynamicLibrary::Open("libcurl.so.4");
    if (!lib) {
      failure = lib.error().message();
      return;
    }
    lib->Resolve("curl_easy_init", api.easy_init);
    lib->Resolve("curl_easy_setopt", api.easy_setopt);
    lib->Resolve("curl_easy_getinfo", api.easy_getinfo);
    lib->Resolve("curl_easy_cleanup", api.easy_cleanup);
    lib->Resolve("curl_easy_strerror", api.easy_strerror);
    lib->Resolve("curl_multi_init", api.multi_init);
    lib->Resolve("curl_multi_add_handle", api.multi_add_handle);
    lib->Resolve("curl_multi_remove_handle", api.multi_remove_handle);
    lib->Resolve("curl_multi_perform", api.multi_perform);
    lib->Resolve("curl_multi_poll", api.multi_poll);
    lib->Resolve("curl_multi_info_read", api.multi_info_read);
    lib->Resolve("curl_multi_cleanup", api.multi_cleanup);
    lib->Resolve("curl_slist_append", api.slist_append);
    lib->Resolve("curl_slist_free_all", api.slist_free_all);
    lib->Resolve("curl_url", api.url);
    lib->Resolve("curl_url_set", api.url_set);
    lib->Resolve("curl_url_get", api.url_get);
    lib->Resolve("curl_url_cleanup", api.url_cleanup);
    lib->Resolve("curl_url_strerror", api.url_strerror);
    lib->Resolve("curl_free", api.free);
    decltype(&::curl_global_init) global_init = nullptr;
    lib->Resolve("curl_global_init", global_init);
    // One check covers all the lookups above, and it has to come before the call through
    // `global_init`, which is still null if its symbol was not found.
    if (!lib->missing().empty()) {
      failure = "libcurl.so.4 lacks " + lib->missing();
      return;
    }
    global_init(CURL_GLOBAL_DEFAULT);
    loaded = &api;
  });
  if (loaded == nullptr && error != nullptr) *error = failure;
  return loaded;
}

}  // namespace tolva::flow
