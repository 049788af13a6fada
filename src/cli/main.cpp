#include <cstdio>

#include "cli/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int status = tolva::cli::Execute(args);
  std::fflush(stdout);
  return status;
}
