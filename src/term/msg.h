// Msg: a cheap, copyable, type-erased message. Any value becomes one:
//   Msg m = TickMsg{now};
//   if (auto* t = m.as<TickMsg>()) ...
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace tolva::term {

class Msg {
 public:
  Msg() = default;
  template <typename T, typename D = std::decay_t<T>>
    requires(!std::is_same_v<D, Msg>)
  Msg(T&& value)  // NOLINT: implicit so commands can `return SomeMsg{...};`
      : holder_(std::make_shared<const Holder<D>>(std::forward<T>(value))) {}

  // The value when it is a T, otherwise null.
  template <typename T>
  const T* as() const {
    if (!holder_ || holder_->type() != typeid(T)) return nullptr;
    return &static_cast<const Holder<T>*>(holder_.get())->value;
  }
  template <typename T>
  bool is() const {
    return as<T>() != nullptr;
  }
  bool empty() const { return holder_ == nullptr; }
  explicit operator bool() const { return holder_ != nullptr; }

  // The value's type without its namespaces ("WindowSizeMsg"), for debug logs; "" when empty.
  std::string TypeName() const;

 private:
  struct Base {
    virtual ~Base() = default;
    virtual const std::type_info& type() const = 0;
  };
  template <typename T>
  struct Holder final : Base {
    template <typename U>
    explicit Holder(U&& v) : value(std::forward<U>(v)) {}
    const std::type_info& type() const override { return typeid(T); }
    T value;
  };

  std::shared_ptr<const Base> holder_;
};

}  // namespace tolva::term
