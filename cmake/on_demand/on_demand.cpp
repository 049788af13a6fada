#include "on_demand.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

// Defined by the terminal code when the program has it: puts a raw terminal and the alternate
// screen back the way the user had them.
extern "C" void tolva_restore_terminal(void) __attribute__((weak));

namespace {

[[noreturn]] void Fail(const tolva_on_demand_library& lib, const char* why) {
  // Inside the interface the terminal is raw and on the alternate screen: restored first, or
  // the message vanishes with the screen and the shell is left unusable.
  if (tolva_restore_terminal != nullptr) tolva_restore_terminal();
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s needs the library %s, which could not be loaded: %s\n%s\n", lib.purpose, lib.soname,
               why, lib.hint);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

extern "C" void tolva_on_demand_load(tolva_on_demand_library* lib) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  if (__atomic_load_n(&lib->slots[0], __ATOMIC_ACQUIRE) != nullptr) return;
  // Local binding: the library's symbols serve only the slots and never stand in for others.
  void* handle = ::dlopen(lib->soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) Fail(*lib, ::dlerror());
  std::vector<void*> found(lib->count);
  for (std::size_t i = 0; i < lib->count; ++i) {
    found[i] = ::dlsym(handle, lib->names[i]);
    if (found[i] == nullptr) Fail(*lib, ::dlerror());
  }
  // Slot 0 last: once it is filled, every slot is.
  for (std::size_t i = lib->count; i-- > 0;) __atomic_store_n(&lib->slots[i], found[i], __ATOMIC_RELEASE);
}
