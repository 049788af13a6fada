// Command-line options of tolva-sim.
#pragma once

#include <string>
#include <vector>

namespace tolva::sim {

struct ReleaseOptions {
  std::string version;                 // "latest" in the metadata
  std::vector<std::string> platforms;  // platform keys, e.g. linux_amd64
  std::string binaryPath;              // file shipped in the archive; empty: a small script
  std::string entryName = "tolva";     // name of the executable inside the archive
  bool badChecksum = false;            // publish a wrong checksum
};

struct Options {
  int port = 8765;
  std::string statePath;
  std::string dataDir;
  int stepMs = 1500;
  int maxPageSize = 100;  // the most sessions one list page holds, whatever the client asks
  int tokenTtlSeconds = 3600;
  std::string clientId;
  std::string clientSecret;
  std::string scope;
  std::string user = "demo";
  bool rotateRefreshTokens = false;
  bool seedSessions = true;
  std::string conversationScript;
  int frameMs = 150;
  bool verbose = false;
  ReleaseOptions release;
};

}  // namespace tolva::sim
