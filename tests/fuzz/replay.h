// The plain replay driver's side of the targets: their table and the input being replayed.
#pragma once

#include <map>
#include <string>

#include "fuzz/fuzz_target.h"

namespace tolva::fuzz {

// Every target built into this program, by name.
std::map<std::string, TargetFn>& Targets();

// Names the file a failing check reports; null when no file is being replayed.
void SetCurrentInput(const char* path);

}  // namespace tolva::fuzz
