/*
 * Opens libsecret at run time and fills one process-wide table of function pointers. The work runs
 * once, and concurrent first callers wait for it. Later calls repeat the first outcome, so a
 * failed load is not tried again while the process lives.
 */
#include "auth/secret_api.h"

#include <mutex>

#include "base/dynamic_library.h"

namespace tolva::auth {

const SecretApi* LoadSecretApi(std::string* error) {
  static SecretApi api;
  static const SecretApi* loaded = nullptr;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    auto lib = base::DynamicLibrary::Open("libsecret-1.so.0");
    if (!lib) {
      failure = lib.error().message();
      return;
    }
    // The GLib symbols come from libsecret's own dependencies.
    lib->Resolve("g_object_ref", api.object_ref);
    lib->Resolve("g_object_unref", api.object_unref);
    lib->Resolve("g_cancellable_new", api.cancellable_new);
    lib->Resolve("g_cancellable_cancel", api.cancellable_cancel);
    lib->Resolve("g_hash_table_new", api.hash_table_new);
    lib->Resolve("g_hash_table_insert", api.hash_table_insert);
    lib->Resolve("g_hash_table_unref", api.hash_table_unref);
    lib->Resolve("g_str_hash", api.str_hash);
    lib->Resolve("g_str_equal", api.str_equal);
    lib->Resolve("g_error_free", api.error_free);
    lib->Resolve("secret_service_get_sync", api.service_get_sync);
    lib->Resolve("secret_service_lookup_sync", api.service_lookup_sync);
    lib->Resolve("secret_service_store_sync", api.service_store_sync);
    lib->Resolve("secret_service_clear_sync", api.service_clear_sync);
    lib->Resolve("secret_value_new", api.value_new);
    lib->Resolve("secret_value_get", api.value_get);
    lib->Resolve("secret_value_unref", api.value_unref);
    // The table is published only when complete, so callers can use its pointers without testing
    // each one.
    if (!lib->missing().empty()) {
      failure = "libsecret-1.so.0 lacks " + lib->missing();
      return;
    }
    loaded = &api;
  });
  // On success the caller's string is left untouched; a null error pointer is allowed.
  if (loaded == nullptr && error != nullptr) *error = failure;
  return loaded;
}

}  // namespace tolva::auth
