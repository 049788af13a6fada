/*
 * Checks time formatting, the JSON line built from a record, and the level threshold. The log
 * tests install a sink that stores formatted lines in a local vector, log through the global
 * functions, and put a stderr text sink back before reading the vector. The sink is process-wide
 * state, so a test that skipped that last step would leave later logging writing to a destroyed
 * vector.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace tolva::base;
using namespace std::chrono;

namespace {

// Runs `fn` with TZ set to `tz`, restoring the previous zone.
template <typename F>
void WithTZ(const char* tz, F fn) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("TZ", tz, 1);
  // Makes the C library reread TZ; changing the variable alone may not affect local time
  // conversion.
  tzset();
  fn();
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

system_clock::time_point At(long secs, long nanos) {
  // The clock's own duration may be coarser than nanoseconds, so the sum needs an explicit cast.
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(secs) + nanoseconds(nanos)));
}

class CaptureSink : public log::Sink {
 public:
  explicit CaptureSink(std::vector<std::string>* out) : out_(out) {}
  void Write(const log::Record& r) override { out_->push_back(log::FormatJSON(r)); }

 private:
  // Not owned; the vector must outlive the sink.
  std::vector<std::string>* out_;
};

}  // namespace

TEST(Log, TimeFormat) {
  struct Case {
    const char* tz;
    long secs, nanos;
    const char* want;
  } cases[] = {
      {"UTC", 1765916769, 0, "2025-12-16T20:26:09Z"},
      {"UTC", 1765916769, 120000000, "2025-12-16T20:26:09.12Z"},
      {"UTC", 1765916769, 1, "2025-12-16T20:26:09.000000001Z"},
      {"CET-1", 1765916769, 500000000, "2025-12-16T21:26:09.5+01:00"},
      {"<-0330>3:30", 1765916769, 0, "2025-12-16T16:56:09-03:30"},
  };
  // POSIX zone strings count hours west of Greenwich, so CET-1 means +01:00 and turns 20:26:09
  // into 21:26:09, while 3:30 means -03:30 and gives 16:56:09.
  for (const auto& c : cases) {
    WithTZ(c.tz, [&] { EXPECT_EQ(log::FormatTime(At(c.secs, c.nanos)), c.want) << c.tz; });
  }
}

TEST(Log, JSONLineKeepsKeyOrderAndAttributeForms) {
  std::vector<std::string> lines;
  log::SetSink(std::make_unique<CaptureSink>(&lines));
  Error err("exit status 3");
  std::optional<Error> none;
  // One value of each form: an empty optional becomes null, an error becomes its message, and
  // RawJSON is inserted as it stands, with b still before a.
  log::Info("command finished", "command", "ls", "err", none, "n", 3, "cause", err, "rec",
            log::RawJSON{R"({"b":1,"a":2})"}, "ok", true, "ratio", 0.5);
  log::Debug("never written", "k", "v");
  log::Error("bad bytes", "s", std::string("a\xff"));
  log::SetSink(log::NewTextSink(stderr));

  ASSERT_EQ(lines.size(), 2u);
  // Cuts off the time, which differs from run to run, and compares the rest exactly.
  auto body = lines[0].substr(lines[0].find(",\"level\""));
  EXPECT_EQ(body, R"(,"level":"INFO","msg":"command finished","command":"ls","err":null,"n":3,"cause":"exit status 3","rec":{"b":1,"a":2},"ok":true,"ratio":0.5})");
  EXPECT_EQ(lines[0].rfind("{\"time\":\"", 0), 0u);
  EXPECT_NE(lines[1].find(R"("s":"a)"), std::string::npos);  // invalid UTF-8 is replaced, not thrown
}

namespace counted {
int conversions = 0;
struct Counted {};
// Lives in Counted's namespace so that argument-dependent lookup can find it.
log::Value LogValue(const Counted&) {
  ++conversions;
  return "counted";
}
}  // namespace counted

TEST(Log, RecordsBelowThresholdConvertNothing) {
  std::vector<std::string> lines;
  log::SetSink(std::make_unique<CaptureSink>(&lines));
  log::Debug("skipped", "a", counted::Counted{}, "b", log::Lazy([] { return counted::LogValue(counted::Counted{}); }));
  // Neither the plain argument nor the Lazy one was converted for the dropped Debug record.
  EXPECT_EQ(counted::conversions, 0);
  log::Info("kept", "a", counted::Counted{});
  log::SetSink(log::NewTextSink(stderr));
  EXPECT_EQ(counted::conversions, 1);
  ASSERT_EQ(lines.size(), 1u);
}
