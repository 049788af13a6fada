// Private to the wire codec: field descriptors and the readers and writers of field values.
// Each record lists its fields once (WireFields<T> specialisations); reading and writing are
// generic over that list.
#pragma once

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <limits>
#include <span>

#include "flow/wire.h"

namespace tolva::flow::wire {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Where a value sits, for error messages: "Task.createdAt".
struct Where {
  std::string_view record;
  std::string_view key;
};

// Names the JSON type found and the field, so a number under "title" of a Task reads: cannot
// decode number into flow.Task.title (string).
inline base::Status Mismatch(const Json& j, Where w, std::string_view want) {
  return base::Fail(fmt::format("cannot decode {} into {}.{} ({})", j.type_name(), w.record, w.key, want));
}

inline base::Status Read(Json& j, std::string& out, Where w) {
  if (j.is_null()) return {};
  if (!j.is_string()) return Mismatch(j, w, "string");
  out = std::move(j.get_ref<std::string&>());
  return {};
}

inline base::Status Read(Json& j, TaskStatus& out, Where w) { return Read(j, out.Value, w); }

inline base::Status Read(Json& j, bool& out, Where w) {
  if (j.is_null()) return {};
  if (!j.is_boolean()) return Mismatch(j, w, "boolean");
  out = j.get<bool>();
  return {};
}

// bool is excluded because it is an integral type too and has its own reader. Fractions such as
// 1.0 are refused, as is a value outside Int: 2147483648 fails for int32_t, whose maximum is
// 2147483647.
template <typename Int>
  requires std::is_integral_v<Int> && (!std::is_same_v<Int, bool>)
base::Status Read(Json& j, Int& out, Where w) {
  if (j.is_null()) return {};
  // is_number_integer also holds for unsigned values, hence the second test. The JSON parser
  // stores 5 as unsigned and -5 as signed, while YAML integers arrive signed, so both branches are
  // needed.
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    auto v = j.get<int64_t>();
    if (v >= std::numeric_limits<Int>::min() && v <= std::numeric_limits<Int>::max()) {
      out = static_cast<Int>(v);
      return {};
    }
  } else if (j.is_number_unsigned()) {
    auto v = j.get<uint64_t>();
    if (v <= static_cast<uint64_t>(std::numeric_limits<Int>::max())) {
      out = static_cast<Int>(v);
      return {};
    }
  }
  return Mismatch(j, w, fmt::format("{}-bit integer", sizeof(Int) * 8));
}

// Null clears a time set earlier, unlike the string and number readers, which keep the old value.
inline base::Status Read(Json& j, std::optional<Time>& out, Where w) {
  if (j.is_null()) {
    out.reset();
    return {};
  }
  if (!j.is_string()) return Mismatch(j, w, "RFC 3339 time");
  auto t = ParseRFC3339(j.get_ref<const std::string&>());
  if (!t && t.error().is(kTimeOutOfRangeKind)) {
    out.reset();  // the zero time and other times we cannot hold mean "not set" to every reader
    return {};
  }
  if (!t) return base::Fail(fmt::format("{}.{}: {}", w.record, w.key, t.error().message()));
  out = *t;
  return {};
}

template <WireRecord T>
base::Status Read(Json& j, T& out, Where) {
  if (j.is_null()) return {};
  return FromJSON(j, out);
}

// Decodes into the record already present, if there is one, so its fields that `j` does not name
// survive; null removes it.
template <WireRecord T>
base::Status Read(Json& j, std::optional<T>& out, Where) {
  if (j.is_null()) {
    out.reset();
    return {};
  }
  if (!out) out.emplace();
  return FromJSON(j, *out);
}

// A list is replaced, not merged: old elements go first, even for null. A type error in an element
// such as a string names the list's field without an index, and the elements before it stay
// decoded.
template <typename T>
base::Status Read(Json& j, std::vector<T>& out, Where w) {
  out.clear();
  if (j.is_null()) return {};
  if (!j.is_array()) return Mismatch(j, w, "list");
  out.resize(j.size());
  for (size_t i = 0; i < out.size(); ++i) {
    if (auto st = Read(j[i], out[i], w); !st) return st;
  }
  return {};
}

inline OJson Write(const std::string& v) { return v; }
inline OJson Write(const TaskStatus& v) { return v.Value; }
inline OJson Write(bool v) { return v; }
inline OJson Write(int32_t v) { return v; }
inline OJson Write(int64_t v) { return v; }
inline OJson Write(const std::optional<Time>& v) { return v ? OJson(FormatRFC3339(*v)) : OJson(nullptr); }
template <WireRecord T>
OJson Write(const T& v) {
  return ToJSON(v);
}
template <WireRecord T>
OJson Write(const std::optional<T>& v) {
  return v ? ToJSON(*v) : OJson(nullptr);
}
// Write overloads for element types must stand above this template: for std::string or a record,
// argument-dependent lookup does not search namespace wire.
template <typename T>
OJson Write(const std::vector<T>& v) {
  OJson out = OJson::array();
  for (const auto& e : v) out.push_back(Write(e));
  return out;
}

// These overloads cover the types that may carry Omit::WhenEmpty; a record held by value has none.
// An optional counts as empty by presence alone, so one holding a record without content is still
// written.
inline bool IsEmpty(const std::string& v) { return v.empty(); }
inline bool IsEmpty(int64_t v) { return v == 0; }
template <typename T>
bool IsEmpty(const std::optional<T>& v) {
  return !v.has_value();
}
template <typename T>
bool IsEmpty(const std::vector<T>& v) {
  return v.empty();
}

enum class Omit { Never, WhenEmpty };

// Members of different types fit the same Field<T>, because the member type is hidden behind plain
// function pointers; that lets a record's fields share one std::array.
template <typename T>
struct Field {
  std::string_view key;
  base::Status (*read)(Json&, T&, Where);
  void (*write)(OJson&, std::string_view key, const T&);
};

template <typename M>
struct MemberOf;
template <typename C, typename V>
struct MemberOf<V C::*> {
  using Class = C;
};

// The field `member` under `key`.
template <auto member, Omit omit = Omit::Never>
constexpr auto F(std::string_view key) {
  using C = typename MemberOf<decltype(member)>::Class;
  // `member` is a template argument, not a capture: a lambda that captured it could not convert to
  // the function pointers of Field.
  return Field<C>{
      key,
      [](Json& j, C& c, Where w) { return Read(j, c.*member, w); },
      [](OJson& o, std::string_view k, const C& c) {
        // `if constexpr` keeps IsEmpty from being instantiated for types without an overload, such
        // as TaskStatus.
        if constexpr (omit == Omit::WhenEmpty) {
          if (IsEmpty(c.*member)) return;
        }
        o[std::string(k)] = Write(c.*member);
      },
  };
}

// A 64-bit integer that travels as a JSON string of decimal digits, left out when zero.
template <auto member>
constexpr auto QuotedInt64OmitZero(std::string_view key) {
  using C = typename MemberOf<decltype(member)>::Class;
  return Field<C>{
      key,
      [](Json& j, C& c, Where w) -> base::Status {
        if (j.is_null()) return {};
        if (!j.is_string()) return Mismatch(j, w, "64-bit integer in a string");
        const auto& s = j.get_ref<const std::string&>();
        int64_t v = 0;
        // from_chars skips no spaces and takes no plus sign. The end check refuses "12x", and `ec`
        // catches "" and values beyond 64 bits; the member changes after both pass.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || end != s.data() + s.size()) return Mismatch(j, w, "64-bit integer in a string");
        c.*member = v;
        return {};
      },
      [](OJson& o, std::string_view k, const C& c) {
        if (c.*member != 0) o[std::string(k)] = std::to_string(c.*member);
      },
  };
}

// Specialised for every record: its label and its fields.
template <typename T>
struct WireFields;

// A record's label and field list, for the records whose WireFields are a plain list.
#define TOLVA_FLOW_FIELDS(T, ...)                                \
  template <>                                                    \
  struct WireFields<T> {                                         \
    static constexpr std::string_view name = "flow." #T;         \
    static constexpr std::array fields{__VA_ARGS__};             \
  };

bool KeyEquals(std::string_view wire_key, std::string_view key);

// Walks the JSON members, not the fields, so unknown keys fall through. Json sorts its keys by
// byte, so when "ID" and "id" both occur, a non-null "id" comes later and wins. The first error
// stops the walk and leaves the fields read so far in `out`.
template <typename T>
base::Status DecodeFields(Json& j, T& out) {
  using W = WireFields<T>;
  if (j.is_null()) return {};
  if (!j.is_object()) {
    return base::Fail(fmt::format("cannot decode {} into {}", j.type_name(), W::name));
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    for (const auto& field : W::fields) {
      if (KeyEquals(field.key, it.key())) {
        if (auto st = field.read(it.value(), out, Where{W::name, field.key}); !st) return st;
        break;
      }
    }
  }
  return {};
}

template <typename T>
OJson EncodeFields(const T& value) {
  // Starts as an object, so a record that writes no field gives {} and not null.
  OJson out = OJson::object();
  for (const auto& field : WireFields<T>::fields) field.write(out, field.key, value);
  return out;
}

}  // namespace tolva::flow::wire

namespace tolva::flow {

template <WireRecord T>
base::Status FromJSON(nlohmann::json& j, T& out) {
  return wire::DecodeFields(j, out);
}

template <WireRecord T>
nlohmann::ordered_json ToJSON(const T& value) {
  return wire::EncodeFields(value);
}

template <WireRecord T>
std::string_view TypeName() {
  return wire::WireFields<T>::name;
}

}  // namespace tolva::flow

// Instantiates the codec of one record; put it after that record's WireFields.
#define TOLVA_FLOW_INSTANTIATE_CODEC(T)                                  \
  template base::Status FromJSON<T>(nlohmann::json&, T&);                \
  template nlohmann::ordered_json ToJSON<T>(const T&);                   \
  template std::string_view TypeName<T>();
