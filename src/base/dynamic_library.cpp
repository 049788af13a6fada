/*
 * Wraps dlopen and dlsym, turning a failed open into an Error.
 */
#include "base/dynamic_library.h"

#include <dlfcn.h>

namespace tolva::base {

Result<DynamicLibrary> DynamicLibrary::Open(const char* soname) {
  // RTLD_NOW makes unresolved functions fail here, not at first call; RTLD_LOCAL hides the symbols
  // from later libraries.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return Fail(why != nullptr ? why : std::string(soname) + ": cannot be opened");
  }
  return DynamicLibrary(handle);
}

void* DynamicLibrary::Symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace tolva::base
