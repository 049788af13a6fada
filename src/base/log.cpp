/*
 * Turns log records into lines of JSON or text and writes them to a single current sink. Emit
 * stamps the record and hands it to the sink under the logger's mutex, which SetSink also takes to
 * swap sinks. The level lives apart in an atomic, and Emit does not consult it.
 */
#include "base/log.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <ctime>

namespace tolva::base::log {
namespace detail {
std::atomic<int> g_level{static_cast<int>(Level::Info)};
}

namespace {

std::string Dump(const nlohmann::ordered_json& v) {
  // Writes one line without indentation and leaves non-ASCII text unescaped. Invalid UTF-8 is
  // replaced; the default handler would throw from a log call.
  return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string Dump(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, RawJSON>) {
          // Copied verbatim, so the text must already be valid JSON or the whole line is broken.
          return x.text;
        } else {
          return Dump(nlohmann::ordered_json(x));
        }
      },
      v);
}

class JSONSink final : public Sink {
 public:
  JSONSink(std::FILE* file, bool owns) : file_(file), owns_(owns) {}
  ~JSONSink() override {
    if (owns_) std::fclose(file_);
  }
  void Write(const Record& record) override {
    std::string line = FormatJSON(record);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
    // Flushed per record, so lines already logged are not lost in the stdio buffer if the process
    // crashes.
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
  bool owns_;
};

class TextSink final : public Sink {
 public:
  explicit TextSink(std::FILE* file) : file_(file) {}
  void Write(const Record& record) override {
    std::time_t secs = std::chrono::system_clock::to_time_t(record.time);
    std::tm local{};
    localtime_r(&secs, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
    std::string line = fmt::format("{} {} {}", stamp, LevelName(record.level), record.msg);
    for (const auto& a : record.attrs) {
      line += ' ';
      line += a.key;
      line += '=';
      if (const auto* str = std::get_if<std::string>(&a.value)) {
        const std::string& s = *str;
        // Plain values stay bare, as key=abc. An empty value, or one with a space, quote, equals
        // sign, newline or tab, is written as a JSON string: key="a b".
        bool plain = !s.empty() && s.find_first_of(" \"=\n\t") == std::string::npos;
        line += plain ? s : Dump(a.value);
      } else {
        line += Dump(a.value);
      }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
};

struct Logger {
  std::mutex mu;
  std::unique_ptr<Sink> sink = NewTextSink(stderr);
};

// Never destroyed, so records logged by background threads during exit stay safe.
Logger& TheLogger() {
  static auto* logger = new Logger();
  return *logger;
}

}  // namespace

const char* LevelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  // Reached only by a value outside the enumerators, which a cast from int can produce.
  return "INFO";
}

std::unique_ptr<Sink> NewJSONSink(std::FILE* file, bool owns_file) { return std::make_unique<JSONSink>(file, owns_file); }
std::unique_ptr<Sink> NewTextSink(std::FILE* file) { return std::make_unique<TextSink>(file); }

std::string FormatTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns_total / 1'000'000'000);
  long nanos = static_cast<long>(ns_total % 1'000'000'000);
  // Division rounds toward zero, so times before 1970 leave a negative remainder. For -1 ns, secs
  // is 0 and nanos -1, which becomes secs -1 and nanos 999999999.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --secs;
  }
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out = buf;
  if (nanos != 0) {
    // Padded to nine digits so leading zeros count: 5000 ns gives "000005000", and dropping the
    // trailing zeros leaves ".000005".
    std::string frac = fmt::format("{:09d}", nanos);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  // Seconds east of UTC: 19800 gives "+05:30" and -12600 gives "-03:30". The sign is taken off
  // first so that the division and remainder work on a positive number.
  long offset = local.tm_gmtoff;
  if (offset == 0) {
    out += 'Z';
  } else {
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    out += fmt::format("{}{:02d}:{:02d}", sign, offset / 3600, (offset % 3600) / 60);
  }
  return out;
}

std::string ValueJSON(const Value& value) { return Dump(value); }

std::string FormatJSON(const Record& record) {
  std::string line = "{\"time\":";
  line += Dump(nlohmann::ordered_json(FormatTime(record.time)));
  line += ",\"level\":";
  line += Dump(nlohmann::ordered_json(LevelName(record.level)));
  line += ",\"msg\":";
  line += Dump(nlohmann::ordered_json(std::string(record.msg)));
  // Attributes become top-level members in the order given; a repeated key is written twice.
  for (const auto& a : record.attrs) {
    line += ',';
    line += Dump(nlohmann::ordered_json(a.key));
    line += ':';
    line += Dump(a.value);
  }
  line += '}';
  return line;
}

void SetSink(std::unique_ptr<Sink> sink) {
  auto& logger = TheLogger();
  // Declared before the lock, so it is destroyed after the mutex is released and closing the old
  // file does not hold up other loggers.
  std::unique_ptr<Sink> old;
  std::lock_guard lock(logger.mu);
  old = std::exchange(logger.sink, std::move(sink));
}

// Relaxed order is enough, since no other data is published through the level.
void SetLevel(Level level) { detail::g_level.store(static_cast<int>(level), std::memory_order_relaxed); }
Level GetLevel() { return static_cast<Level>(detail::g_level.load(std::memory_order_relaxed)); }

namespace detail {
// Turned into JSON text at once, so Dump later passes it through unchanged.
Value ToValue(const std::vector<std::string>& list) { return RawJSON{Dump(nlohmann::ordered_json(list))}; }

void Emit(Level level, std::string_view msg, std::vector<Attr> attrs) {
  // The time is taken before the lock, so lines from competing threads may appear slightly out of
  // time order.
  Record record{std::chrono::system_clock::now(), level, msg, std::move(attrs)};
  auto& logger = TheLogger();
  // Held during the write, so lines do not interleave and SetSink cannot destroy a sink in use.
  // With a null sink the record is dropped.
  std::lock_guard lock(logger.mu);
  if (logger.sink) logger.sink->Write(record);
}
}  // namespace detail

}  // namespace tolva::base::log
