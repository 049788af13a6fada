// The service's answers: any body is decoded into every response record. A body that decodes
// must come back the same after one encode and decode, so nothing the client reads is lost,
// altered or unreadable when it is written again (logs, the interface's saved state).
#include <fmt/format.h>

#include "flow/wire.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/text_checks.h"

namespace {

using namespace tolva;

template <flow::WireRecord T>
void RoundTrip(std::string_view body) {
  T first;
  if (!flow::DecodeJSON(body, first)) return;
  std::string once = flow::EncodeJSON(first);
  T second;
  auto again = flow::DecodeJSON(once, second);
  FUZZ_CHECK_MSG(again.has_value(), fmt::format("{} written as {} does not read back: {}", flow::TypeName<T>(),
                                                fuzz::Quote(once), again ? "" : again.error().message()));
  std::string twice = flow::EncodeJSON(second);
  FUZZ_CHECK_MSG(once == twice, fmt::format("{} changed on a second round: {} became {}", flow::TypeName<T>(),
                                            fuzz::Quote(once), fuzz::Quote(twice)));
}

// What the session list shows of a task is always text a terminal can draw.
void CheckTaskTexts(std::string_view body) {
  flow::ListTasksResponse list;
  if (!flow::DecodeJSON(body, list)) return;
  for (const auto& task : list.Tasks) {
    std::string status = task.TaskStatus.String();
    std::string problem = fuzz::Utf8Problem(status);
    FUZZ_CHECK_MSG(problem.empty(), "status " + problem);
    (void)task.RepoFullName();
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(wire_json) {
  std::string_view body = fuzz::AsText(data, size);
  CheckTaskTexts(body);
  RoundTrip<flow::ListTasksResponse>(body);
  RoundTrip<flow::GetTaskResponse>(body);
  RoundTrip<flow::CreateTaskResponse>(body);
  RoundTrip<flow::InteractResponse>(body);
  RoundTrip<flow::ListActivitiesResponse>(body);
  RoundTrip<flow::ListSourcesResponse>(body);
  RoundTrip<flow::DeleteTasksResponse>(body);
  return 0;
}
