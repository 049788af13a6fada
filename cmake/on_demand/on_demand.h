// A shared library opened on the first call into it instead of at start. The build generates,
// for each function the program calls in the library, an entry point of the same name that
// jumps through a slot; the slots stay empty until the first call, which loads the library
// and fills them all (see cmake/OnDemand.cmake).
#pragma once

#include <cstddef>

extern "C" {

struct tolva_on_demand_library {
  const char* soname;      // e.g. "libcpp-httplib.so.0.11"
  const char* purpose;     // what needs it, for the message when it cannot be loaded
  const char* hint;        // what the user can do then
  std::size_t count;
  const char* const* names;  // the functions' symbol names
  void** slots;              // their addresses once loaded, in the same order
};

// Loads `lib` and fills its slots; a second call, also from another thread, finds them filled.
// A library or function that cannot be found ends the program with a message saying which,
// since the call that needed it cannot go on.
void tolva_on_demand_load(tolva_on_demand_library* lib);

}
