#include "flow/curl_api.h"

#include <dlfcn.h>

#include <mutex>

namespace tolva::flow {

namespace {

template <typename Fn>
bool Resolve(void* lib, const char* name, Fn& out, std::string& missing) {
  out = reinterpret_cast<Fn>(::dlsym(lib, name));
  if (out == nullptr && missing.empty()) missing = name;
  return out != nullptr;
}

}  // namespace

const CurlApi* LoadCurl(std::string* error) {
  static CurlApi api;
  static const CurlApi* loaded = nullptr;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* why = ::dlerror();
      failure = why != nullptr ? why : "libcurl.so.4 not found";
      return;
    }
    std::string missing;
    Resolve(lib, "curl_easy_init", api.easy_init, missing);
    Resolve(lib, "curl_easy_setopt", api.easy_setopt, missing);
    Resolve(lib, "curl_easy_getinfo", api.easy_getinfo, missing);
    Resolve(lib, "curl_easy_cleanup", api.easy_cleanup, missing);
    Resolve(lib, "curl_easy_strerror", api.easy_strerror, missing);
    Resolve(lib, "curl_multi_init", api.multi_init, missing);
    Resolve(lib, "curl_multi_add_handle", api.multi_add_handle, missing);
    Resolve(lib, "curl_multi_remove_handle", api.multi_remove_handle, missing);
    Resolve(lib, "curl_multi_perform", api.multi_perform, missing);
    Resolve(lib, "curl_multi_poll", api.multi_poll, missing);
    Resolve(lib, "curl_multi_info_read", api.multi_info_read, missing);
    Resolve(lib, "curl_multi_cleanup", api.multi_cleanup, missing);
    Resolve(lib, "curl_slist_append", api.slist_append, missing);
    Resolve(lib, "curl_slist_free_all", api.slist_free_all, missing);
    Resolve(lib, "curl_url", api.url, missing);
    Resolve(lib, "curl_url_set", api.url_set, missing);
    Resolve(lib, "curl_url_get", api.url_get, missing);
    Resolve(lib, "curl_url_cleanup", api.url_cleanup, missing);
    Resolve(lib, "curl_url_strerror", api.url_strerror, missing);
    Resolve(lib, "curl_free", api.free, missing);
    decltype(&::curl_global_init) global_init = nullptr;
    Resolve(lib, "curl_global_init", global_init, missing);
    if (!missing.empty()) {
      failure = "libcurl.so.4 lacks " + missing;
      return;
    }
    global_init(CURL_GLOBAL_DEFAULT);
    loaded = &api;
  });
  if (loaded == nullptr && error != nullptr) *error = failure;
  return loaded;
}

}  // namespace tolva::flow
