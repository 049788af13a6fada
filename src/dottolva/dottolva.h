// The per-user state directory (normally ~/.tolva) with its cache subdirectory, and the
// configuration kept there.
#pragma once

#include <string>

#include "dottolva/config.h"

namespace tolva::dottolva {

// Settles the state directory and its cache subdirectory and creates them when missing (0700,
// one level each): ~/.tolva when it exists (whatever kind of file it is) or can be created;
// otherwise /tmp/.tolva, used only when it is a real directory owned by this user and writable
// by nobody else. Without a home directory (see fs::HomeDir), or when every choice fails, both
// paths stay empty. Failures are logged, never returned.
void PrepareTolvaDir();

// The state directory, "" while unknown.
const std::string& StateDir();
// The state directory followed by "/cache", "" while the state directory is unknown.
const std::string& CacheDir();

// For tests: forgets the directories, the store and the current configuration, as at start.
void ResetForTesting();
// For tests: the directory used instead of /tmp/.tolva; "" restores /tmp/.tolva.
void SetFallbackDirForTesting(std::string dir);

}  // namespace tolva::dottolva
