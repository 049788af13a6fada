// libsecret (and the GLib it runs on), opened the first time the secret store is used: loading
// them at start costs more than a short command's own work, and many runs never need them.
#pragma once

#include <libsecret/secret.h>

#include <string>

namespace tolva::auth {

struct SecretApi {
  decltype(&::g_object_ref) object_ref;
  decltype(&::g_object_unref) object_unref;
  decltype(&::g_cancellable_new) cancellable_new;
  decltype(&::g_cancellable_cancel) cancellable_cancel;
  decltype(&::g_hash_table_new) hash_table_new;
  decltype(&::g_hash_table_insert) hash_table_insert;
  decltype(&::g_hash_table_unref) hash_table_unref;
  decltype(&::g_str_hash) str_hash;
  decltype(&::g_str_equal) str_equal;
  decltype(&::g_error_free) error_free;
  decltype(&::secret_service_get_sync) service_get_sync;
  decltype(&::secret_service_lookup_sync) service_lookup_sync;
  decltype(&::secret_service_store_sync) service_store_sync;
  decltype(&::secret_service_clear_sync) service_clear_sync;
  decltype(&::secret_value_new) value_new;
  decltype(&::secret_value_get) value_get;
  decltype(&::secret_value_unref) value_unref;
};

// The loaded library, or null with `error` saying why it could not be loaded.
const SecretApi* LoadSecretApi(std::string* error);

}  // namespace tolva::auth
