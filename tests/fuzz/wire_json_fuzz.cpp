// The service's answers: any body is decoded into every response record. A body that decodes
// must come back the same after one encode and decode, so nothing the client reads is lost,
// altered or unreadable when it is written again (logs, the interface's saved state).
#include <fmt/format.h>

#include "flow/wire.h"
#include "fuzz/fuzz_target.h"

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

}  // namespace

TOLVA_FUZZ_TARGET(wire_json) {
  std::string_view body = fuzz::AsText(data, size);
  RoundTrip<flow::ListTasksResponse>(body);
  RoundTrip<flow::GetTaskResponse>(body);
  RoundTrip<flow::CreateTaskResponse>(body);
  RoundTrip<flow::InteractResponse>(body);
  RoundTrip<flow::ListActivitiesResponse>(body);
  RoundTrip<flow::ListSourcesResponse>(body);
  RoundTrip<flow::DeleteTasksResponse>(body);
  return 0;
}
