// A shared library opened at run time, for heavy libraries that many runs never need.
#pragma once

#include <string>

#include "base/error.h"

namespace tolva::base {

class DynamicLibrary {
 public:
  // Opens `soname` (e.g. "libcurl.so.4"); the library stays loaded for the life of the process.
  static Result<DynamicLibrary> Open(const char* soname);

  // Looks `name` up in the library and the libraries it depends on. A missing symbol leaves
  // `out` null and is remembered in missing().
  template <typename Fn>
  void Resolve(const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(Symbol(name));
    if (out == nullptr && missing_.empty()) missing_ = name;
  }

  // The first symbol that could not be found; empty when all were.
  const std::string& missing() const { return missing_; }

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* Symbol(const char* name) const;

  void* handle_;
  std::string missing_;
};

}  // namespace tolva::base
