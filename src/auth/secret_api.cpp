#include "auth/secret_api.h"

#include <dlfcn.h>

#include <mutex>

namespace tolva::auth {

namespace {
template <typename Fn>
void Resolve(void* lib, const char* name, Fn& out, std::string& missing) {
  // A handle's lookup also searches the libraries it depends on, where the GLib symbols live.
  out = reinterpret_cast<Fn>(::dlsym(lib, name));
  if (out == nullptr && missing.empty()) missing = name;
}
}  // namespace

const SecretApi* LoadSecretApi(std::string* error) {
  static SecretApi api;
  static const SecretApi* loaded = nullptr;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* why = ::dlerror();
      failure = why != nullptr ? why : "libsecret-1.so.0 not found";
      return;
    }
    std::string missing;
    Resolve(lib, "g_object_ref", api.object_ref, missing);
    Resolve(lib, "g_object_unref", api.object_unref, missing);
    Resolve(lib, "g_cancellable_new", api.cancellable_new, missing);
    Resolve(lib, "g_cancellable_cancel", api.cancellable_cancel, missing);
    Resolve(lib, "g_hash_table_new", api.hash_table_new, missing);
    Resolve(lib, "g_hash_table_insert", api.hash_table_insert, missing);
    Resolve(lib, "g_hash_table_unref", api.hash_table_unref, missing);
    Resolve(lib, "g_str_hash", api.str_hash, missing);
    Resolve(lib, "g_str_equal", api.str_equal, missing);
    Resolve(lib, "g_error_free", api.error_free, missing);
    Resolve(lib, "secret_service_get_sync", api.service_get_sync, missing);
    Resolve(lib, "secret_service_lookup_sync", api.service_lookup_sync, missing);
    Resolve(lib, "secret_service_store_sync", api.service_store_sync, missing);
    Resolve(lib, "secret_service_clear_sync", api.service_clear_sync, missing);
    Resolve(lib, "secret_value_new", api.value_new, missing);
    Resolve(lib, "secret_value_get", api.value_get, missing);
    Resolve(lib, "secret_value_unref", api.value_unref, missing);
    if (!missing.empty()) {
      failure = "libsecret-1.so.0 lacks " + missing;
      return;
    }
    loaded = &api;
  });
  if (loaded == nullptr && error != nullptr) *error = failure;
  return loaded;
}

}  // namespace tolva::auth
