// The package's process-wide values, shared by the state-directory and configuration code.
#pragma once

#include <string>

#include "dottolva/config.h"
#include "dottolva/store.h"

namespace tolva::dottolva::detail {

inline constexpr const char* kDefaultFallbackDir = "/tmp/.tolva";

struct State {
  std::string state_dir;
  std::string cache_dir;
  std::string fallback_dir = kDefaultFallbackDir;
  Store store;
  DotTolvaConfig config;
  // The file LoadConfig found could not be read; SaveConfig keeps a copy before replacing it.
  bool config_unreadable = false;

  State() : config(newDefaultConfig(store)) {}
};

// Created with the defaults on first use.
State& TheState();

}  // namespace tolva::dottolva::detail
