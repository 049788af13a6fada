// Version precedence of release tags such as "v1.2.3-rc.1+build.5".
#pragma once

#include <string_view>

namespace tolva::flow::update {

// True for "v" + MAJOR[.MINOR[.PATCH[-pre][+build]]], numbers without leading zeros; a
// pre-release or build suffix only in the three-number form.
bool IsValidVersion(std::string_view v);

// Negative, zero or positive as `a` is lower than, equal to or greater than `b`. "v1" equals
// "v1.0.0"; a pre-release is lower than its release; build suffixes are ignored; an invalid
// version is lower than every valid one and equal to every other invalid one.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace tolva::flow::update
