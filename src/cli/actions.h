// The actions of the commands. Each returns an error value that the command tree prints.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "flow/request_config.h"

namespace tolva::cli {

using Args = std::vector<std::string>;

base::Status RootAction(const Args& args);
base::Status RemoteListAction(const Args& args);
base::Status RemoteNewAction(const Args& args);
base::Status RemotePullAction(const Args& args);
base::Status RemoteWaitAction(const Args& args);
base::Status RemoteShowAction(const Args& args);
base::Status NewAction(const Args& args);
base::Status LoginAction(const Args& args);
base::Status LogoutAction(const Args& args);
base::Status VersionAction(const Args& args);
base::Status TeleportAction(const Args& args);

// How `createParallelTasks` reports: the plain text, or the created sessions as JSON on standard
// output with the failures in the plain text on standard error.
enum class CreationReport { Text, JSON };

// Creates `count` sessions on `source` at once and prints what was created and what failed.
// The ids of the created sessions go to `created` when given, in the order they were reported.
base::Status createParallelTasks(const flow::RequestConfig& config, const std::string& source,
                                 const std::string& description, int count,
                                 CreationReport report = CreationReport::Text,
                                 std::vector<std::string>* created = nullptr);

// Adds the `help` and `completion` commands; their actions read `root`, which must outlive them.
void AddHelpAndCompletion(Command& root);

}  // namespace tolva::cli
