// The process-wide leveled logger. A record is a message plus attributes in call order:
//   log::Info("command finished", "command", cmd, "err", err);
// Records below the threshold (INFO by default) cost one comparison: nothing is formatted.
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace tolva::base::log {

enum class Level { Debug = -4, Info = 0, Warn = 4, Error = 8 };

const char* LevelName(Level level);

// JSON text that goes into the record as it is (a record's own JSON form).
struct RawJSON {
  std::string text;
  bool operator==(const RawJSON&) const = default;
};

// What an attribute can hold. Errors become their message. Other types take part through a
// `LogValue(const T&)` found next to them, or by being wrapped in Lazy.
using Value = std::variant<std::nullptr_t, bool, int64_t, uint64_t, double, std::string, RawJSON>;

// One attribute: its key and its value.
struct Attr {
  std::string key;
  Value value;
};

// A value worked out only when the record is written:
//   log::Debug("decoded", "record", log::Lazy([&] { return log::RawJSON{Encode(record)}; }));
template <typename F>
struct Deferred {
  F fn;
};
template <typename F>
Deferred<F> Lazy(F fn) {
  return Deferred<F>{std::move(fn)};
}

struct Record {
  std::chrono::system_clock::time_point time;
  Level level;
  std::string_view msg;
  std::vector<Attr> attrs;
};

// Where records go. Implementations need not be thread-safe: the logger serialises writes.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(const Record& record) = 0;
};

// JSON lines: {"time":...,"level":...,"msg":...,<attrs>} on `file`, which the sink owns.
std::unique_ptr<Sink> NewJSONSink(std::FILE* file, bool owns_file);
// Plain text lines ("2006/01/02 15:04:05 INFO msg key=value") on `file`.
std::unique_ptr<Sink> NewTextSink(std::FILE* file);

// RFC 3339 with up to nine fractional digits (trailing zeros dropped) and the local offset.
std::string FormatTime(std::chrono::system_clock::time_point t);
// A value as JSON text (what a JSON line holds for it).
std::string ValueJSON(const Value& value);
// One JSON line for `record`, without the trailing newline.
std::string FormatJSON(const Record& record);

// Replaces the process-wide sink (initially plain text on standard error).
void SetSink(std::unique_ptr<Sink> sink);
void SetLevel(Level level);
Level GetLevel();
inline bool Enabled(Level level);

namespace detail {
extern std::atomic<int> g_level;
void Emit(Level level, std::string_view msg, std::vector<Attr> attrs);

inline Value ToValue(const Error& e) { return e.message(); }
inline Value ToValue(const std::optional<Error>& e) { return e ? Value(e->message()) : Value(nullptr); }
inline Value ToValue(std::string_view s) { return std::string(s); }
inline Value ToValue(const char* s) { return std::string(s); }
inline Value ToValue(const std::string& s) { return s; }
inline Value ToValue(std::nullptr_t) { return nullptr; }
inline Value ToValue(bool b) { return b; }
inline Value ToValue(RawJSON j) { return j; }
inline Value ToValue(const Value& v) { return v; }
// A JSON array of the strings.
Value ToValue(const std::vector<std::string>& list);
template <std::integral T>
Value ToValue(T v) {
  if constexpr (std::is_signed_v<T>) {
    return static_cast<int64_t>(v);
  } else {
    return static_cast<uint64_t>(v);
  }
}
template <std::floating_point T>
Value ToValue(T v) {
  return static_cast<double>(v);
}
template <typename F>
Value ToValue(const Deferred<F>& d) {
  return ToValue(d.fn());
}
template <typename T>
  requires requires(const T& v) {
    { LogValue(v) } -> std::convertible_to<Value>;
  }
Value ToValue(const T& v) {
  return LogValue(v);
}

inline void Collect(std::vector<Attr>&) {}
template <typename V, typename... Rest>
void Collect(std::vector<Attr>& out, std::string_view key, const V& value, const Rest&... rest) {
  out.push_back(Attr{std::string(key), ToValue(value)});
  Collect(out, rest...);
}
}  // namespace detail

inline bool Enabled(Level level) { return static_cast<int>(level) >= detail::g_level.load(std::memory_order_relaxed); }

template <typename... KV>
void Log(Level level, std::string_view msg, const KV&... kv) {
  static_assert(sizeof...(KV) % 2 == 0, "attributes come in key, value pairs");
  if (!Enabled(level)) return;
  std::vector<Attr> attrs;
  attrs.reserve(sizeof...(KV) / 2);
  detail::Collect(attrs, kv...);
  detail::Emit(level, msg, std::move(attrs));
}

template <typename... KV>
void Debug(std::string_view msg, const KV&... kv) { Log(Level::Debug, msg, kv...); }
template <typename... KV>
void Info(std::string_view msg, const KV&... kv) { Log(Level::Info, msg, kv...); }
template <typename... KV>
void Warn(std::string_view msg, const KV&... kv) { Log(Level::Warn, msg, kv...); }
template <typename... KV>
void Error(std::string_view msg, const KV&... kv) { Log(Level::Error, msg, kv...); }

}  // namespace tolva::base::log
