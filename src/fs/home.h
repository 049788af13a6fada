// The user's home directory, as every part of the program finds it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace tolva::fs {

// The home directory: $HOME when it is set and not empty, otherwise the home directory of the
// account's passwd entry. When neither gives one (HOME unset or empty and no passwd entry, or
// one with an empty home field) the home directory is unknown and this fails. To run the
// program with no home directory: HOME="" under a user id that has no passwd entry, e.g.
//   HOME= setpriv --reuid=54321 --regid=54321 --clear-groups tolva version
base::Result<std::string> HomeDir();

// Replaces the passwd lookup used when HOME is unset or empty (nullopt = no entry); an empty
// function restores the real lookup. Tests use it to run with no home directory at all.
void SetPasswdHomeLookupForTesting(std::function<std::optional<std::string>()> lookup);

}  // namespace tolva::fs
