/*
 * Reads, stores and deletes secrets through libsecret's blocking functions, with a time limit.
 * Each KeyringStore operation takes the same path: check for a session bus, get the function
 * table, build a Call, connect, then run one libsecret function with the Call's attributes,
 * cancellable and error slot. The Call's Watchdog thread cancels that cancellable when time runs
 * out, which makes the blocked function return. Failure then turns what is left behind into a
 * message.
 */
#include "auth/secret_store.h"

#include "auth/secret_api.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace tolva::auth {
namespace {

// Without an address GDBus would try to autolaunch a bus, which can hang or start stray
// daemons; only a bus that is already there is used.
bool sessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  // With XDG_RUNTIME_DIR=/run/user/1000 this needs a socket at /run/user/1000/bus; a missing path
  // or an ordinary file counts as no bus.
  std::string socket = std::string(runtime) + "/bus";
  return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Cancels a GCancellable when a call outlives its time.
class Watchdog {
 public:
  Watchdog(const SecretApi& api, GCancellable* cancellable, std::chrono::milliseconds timeout)
      : api_(api), cancellable_(static_cast<GCancellable*>(api.object_ref(cancellable))) {
    thread_ = std::thread([this, timeout] {
      std::unique_lock lock(mu_);
      // The predicate makes a spurious wakeup harmless, and if the destructor has set finished_
      // before this thread starts waiting, the wait ends at once.
      if (!cv_.wait_for(lock, timeout, [this] { return finished_; })) {
        // Set before the cancel and under the lock, so once the cancelled call returns, fired()
        // reports true.
        fired_ = true;
        api_.cancellable_cancel(cancellable_);
      }
    });
  }
  // The lock must be released before the join, since the thread needs it to wake. The reference
  // goes last because the thread may still be cancelling until it is joined.
  ~Watchdog() {
    {
      std::lock_guard lock(mu_);
      finished_ = true;
    }
    cv_.notify_all();
    thread_.join();
    api_.object_unref(cancellable_);
  }
  bool fired() {
    std::lock_guard lock(mu_);
    return fired_;
  }

 private:
  const SecretApi& api_;
  GCancellable* cancellable_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool finished_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// One call to the secret store: the service proxy, the item's attributes, a cancellable bound
// to the timeout, and the error the call may leave behind.
class Call {
 public:
  Call(const SecretApi& api, std::string_view service, std::string_view user, std::chrono::milliseconds timeout)
      : api_(api),
        service_name_(service),
        user_(user),
        timeout_(timeout),
        cancellable_(api.cancellable_new()),
        attributes_(api.hash_table_new(api.str_hash, api.str_equal)) {
    // The table has no destroy functions and stores bare pointers, so the values point into
    // service_name_ and user_. Those strings must stay unchanged for as long as the table is used.
    api.hash_table_insert(attributes_, const_cast<char*>("service"), service_name_.data());
    api.hash_table_insert(attributes_, const_cast<char*>("username"), user_.data());
  }
  ~Call() {
    // Joins the watchdog thread before the objects of this call are released.
    watchdog_.reset();
    if (service_ != nullptr) api_.object_unref(service_);
    if (error_ != nullptr) api_.error_free(error_);
    api_.hash_table_unref(attributes_);
    api_.object_unref(cancellable_);
  }
  // A copy would release the same objects twice, and its table would point into the other Call's
  // strings.
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Connects to the secret store; false (with the error kept) when it cannot be reached.
  bool Connect() {
    // The clock starts here and runs on through the operation that follows: with a 10 s limit, a
    // connect that takes 4 s leaves 6 s for the lookup.
    watchdog_.emplace(api_, cancellable_, timeout_);
    service_ = api_.service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable_, &error_);
    return service_ != nullptr;
  }

  SecretService* service() { return service_; }
  GHashTable* attributes() { return attributes_; }
  GCancellable* cancellable() { return cancellable_; }
  // GLib wants this slot to be null when a call starts. It is, as long as the operation runs only
  // after a successful Connect.
  GError** error() { return &error_; }

  // What went wrong, in words, after a failed step.
  base::Error Failure(std::string_view fallback) {
    // Asked first because a cancelled call leaves a GError too, and that would say "cancelled"
    // rather than name the timeout. The fallback serves calls that fail without an error, such as
    // a lookup that matches nothing.
    if (watchdog_ && watchdog_->fired())
      return base::Error(fmt::format("the secret store did not answer within {} ms", timeout_.count()));
    if (error_ != nullptr) return base::Error(fmt::format("the secret store failed: {}", error_->message));
    return base::Error(std::string(fallback));
  }

 private:
  const SecretApi& api_;
  std::string service_name_;
  std::string user_;
  std::chrono::milliseconds timeout_;
  GCancellable* cancellable_;
  GHashTable* attributes_;
  std::optional<Watchdog> watchdog_;
  SecretService* service_ = nullptr;
  GError* error_ = nullptr;
};

constexpr std::string_view kNotFound = "secret not found in keyring";

// Keeps nothing but the timeout. A fresh Call per operation matters because a cancelled
// GCancellable stays cancelled and would fail the next operation at once.
class KeyringStore final : public SecretStore {
 public:
  explicit KeyringStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  base::Result<std::string> Get(std::string_view service, std::string_view user) override {
    if (!sessionBusKnown()) return std::unexpected(NoBus());
    auto api = Api();
    if (!api) return std::unexpected(api.error());
    Call call(**api, service, user, timeout_);
    if (!call.Connect()) return std::unexpected(call.Failure(kNotFound));
    SecretValue* value =
        (*api)->service_lookup_sync(call.service(), nullptr, call.attributes(), call.cancellable(), call.error());
    if (value == nullptr) return std::unexpected(call.Failure(kNotFound));
    gsize size = 0;
    const gchar* data = (*api)->value_get(value, &size);
    // Copied by length before the unref, because the bytes belong to the value; a NUL inside the
    // secret survives.
    std::string secret(data, size);
    (*api)->value_unref(value);
    return secret;
  }

  base::Status Set(std::string_view service, std::string_view user, std::string_view secret) override {
    if (!sessionBusKnown()) return std::unexpected(NoBus());
    auto api = Api();
    if (!api) return std::unexpected(api.error());
    Call call(**api, service, user, timeout_);
    if (!call.Connect()) return std::unexpected(call.Failure("the secret store is not available"));
    // The length is passed because a string_view need not end in NUL.
    SecretValue* value = (*api)->value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    std::string label = ItemLabel(service, user);
    // With a null schema the attributes alone identify the item, so all three operations rely on
    // the same pair built in Call.
    gboolean ok = (*api)->service_store_sync(call.service(), nullptr, call.attributes(), SECRET_COLLECTION_DEFAULT,
                                             label.c_str(), value, call.cancellable(), call.error());
    (*api)->value_unref(value);
    if (!ok) return std::unexpected(call.Failure("the secret store refused the secret"));
    return {};
  }

  base::Status Delete(std::string_view service, std::string_view user) override {
    if (!sessionBusKnown()) return std::unexpected(NoBus());
    auto api = Api();
    if (!api) return std::unexpected(api.error());
    Call call(**api, service, user, timeout_);
    if (!call.Connect()) return std::unexpected(call.Failure(kNotFound));
    // False without an error means that no item was removed, and Failure then reports kNotFound.
    gboolean deleted =
        (*api)->service_clear_sync(call.service(), nullptr, call.attributes(), call.cancellable(), call.error());
    if (!deleted) return std::unexpected(call.Failure(kNotFound));
    return {};
  }

 private:
  // Without a bus there is nothing to talk to, so the library is not even loaded.
  static base::Error NoBus() { return base::Error("the secret store is not available: no D-Bus session bus"); }

  // Turns a null table into an error, so a successful result holds a usable pointer.
  static base::Result<const SecretApi*> Api() {
    std::string why;
    const SecretApi* api = LoadSecretApi(&why);
    if (api == nullptr) return base::Fail("the secret store is not available: " + why);
    return api;
  }

  std::chrono::milliseconds timeout_;
};

}  // namespace

// Items are found by their attributes, not by this label, so changing the text doesn't affect
// lookups. User "u1" and service "svc" give "Password for 'u1' on 'svc'".
std::string ItemLabel(std::string_view service, std::string_view user) {
  return fmt::format("Password for '{}' on '{}'", user, service);
}

std::shared_ptr<SecretStore> NewKeyringStore(std::chrono::milliseconds timeout) {
  return std::make_shared<KeyringStore>(timeout);
}

}  // namespace tolva::auth
