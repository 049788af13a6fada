/*
 * Decides what the simulated agent answers. Test replies wait in a mutex-guarded queue, filled
 * directly or from a JSON document that is checked whole before anything is queued, and Pop hands
 * them out in order. DefaultReply is the rule-based alternative: it is a pure function of the
 * message text that recognises a few fixed sentences, then a leading command word, and otherwise
 * echoes the message. The small helpers build the JSON activities that make up its replies.
 */
#include "sim/conversation.h"

#include <fstream>
#include <sstream>

#include "sim/wire.h"

namespace tolva::sim {

namespace {

constexpr const char* kResultsPrefix = "Here are the execution results of previous commands:";
constexpr int kMaxOutputChars = 10000;
// A 1x1 transparent PNG, for the image action.
constexpr const char* kTinyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// Text made of blanks alone gives an empty string, since the first search then finds nothing.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits off the first word, lower-cased.
std::pair<std::string, std::string> Command(const std::string& message) {
  // Without a blank, sp is npos and the whole message becomes the word, with an empty rest. "Run
  // ls -l" gives {"run", "ls -l"}: only the first word loses its case.
  size_t sp = message.find_first_of(" \t\n");
  std::string word = message.substr(0, sp);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return {word, sp == std::string::npos ? std::string() : Trim(message.substr(sp + 1))};
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

nlohmann::json Speak(const std::string& text) { return {{"agentMessaged", {{"text", text}}}}; }

nlohmann::json Local(const char* key, nlohmann::json action) {
  return {{"localExecutionRequested", {{key, std::move(action)}}}};
}

// Steps before `active` are completed and those after it pending. Plan(0) starts at the first
// step, Plan(1) gives completed, active, pending, and Plan(3) lies past the last index, so all
// three are completed.
nlohmann::json Plan(int active) {
  const char* steps[] = {"Read the project's README.md", "Make the requested change", "Summarise the change"};
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < 3; ++i) {
    std::string status = i < active ? "INTERACTIVE_PLAN_STEP_STATUS_COMPLETED"
                         : i == active ? "INTERACTIVE_PLAN_STEP_STATUS_ACTIVE"
                                       : "INTERACTIVE_PLAN_STEP_STATUS_PENDING";
    // Ids count from 1, so the index i is also the id of the step before; the first step has none
    // and passes an empty string.
    list.push_back(PlanStepJson(std::to_string(i + 1), steps[i], status, i == 0 ? "" : std::to_string(i)));
  }
  return {{"planGenerated", {{"interactivePlan", {{"steps", list}}}}}};
}

}  // namespace

void ConversationScript::Push(Reply reply) {
  std::lock_guard lock(mu_);
  replies_.push_back(std::move(reply));
}

// An empty queue gives nullopt, which differs from a queued reply that holds no activities.
std::optional<Reply> ConversationScript::Pop() {
  std::lock_guard lock(mu_);
  if (replies_.empty()) return std::nullopt;
  Reply r = std::move(replies_.front());
  replies_.pop_front();
  return r;
}

size_t ConversationScript::Size() const {
  std::lock_guard lock(mu_);
  return replies_.size();
}

void ConversationScript::Clear() {
  std::lock_guard lock(mu_);
  replies_.clear();
}

base::Status AddReplies(const nlohmann::json& doc, ConversationScript& script) {
  if (!doc.is_object() || !doc.contains("replies") || !doc["replies"].is_array())
    return base::Fail("expected an object with a \"replies\" list");
  // Replies are gathered here first, so a bad entry late in the list leaves the script untouched.
  // Pushing happens one by one, so another thread's replies may land between them.
  std::vector<Reply> replies;
  for (const auto& r : doc["replies"]) {
    if (!r.is_array()) return base::Fail("each reply must be a list of agent activities");
    Reply reply;
    for (const auto& a : r) {
      if (!a.is_object()) return base::Fail("each agent activity must be a JSON object");
      reply.push_back(a);
    }
    replies.push_back(std::move(reply));
  }
  for (auto& r : replies) script.Push(std::move(r));
  return {};
}

base::Status LoadScriptFile(const std::string& path, ConversationScript& script) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail("cannot read the conversation script " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  // With exceptions turned off, a syntax error comes back as a discarded value, which is tested
  // next.
  auto doc = nlohmann::json::parse(ss.str(), nullptr, false);
  if (doc.is_discarded()) return base::Fail("the conversation script " + path + " is not valid JSON");
  if (auto st = AddReplies(doc, script); !st) return base::Fail("the conversation script " + path + ": " + st.error().message());
  return {};
}

namespace {

// "runall CMD": a command whose output the agent asks for without any cap (-1), to see that
// the client bounds it anyway.
Reply UncappedRun(const std::string& command) {
  return {Local("runShell", {{"command", command}, {"maxOutputChars", -1}})};
}

}  // namespace

// The order of the tests matters: whole-message answers come first, then commands. A command
// without its argument, such as a bare "read", matches no branch and ends in the echo at the
// bottom.
Reply DefaultReply(const std::string& raw) {
  std::string message = Trim(raw);
  if (message.starts_with(kResultsPrefix)) {
    size_t lines = 0;
    // Counts line breaks after trimming, so the prefix followed by two lines of output gives 2.
    for (char c : message) lines += c == '\n';
    return {Plan(3), Speak("Thanks, I received the results (" + std::to_string(lines) +
                           " lines). Everything is done; tell me what to do next.")};
  }
  if (message == "Let's go with the plan.")
    return {Plan(1), Local("readFiles", {{"paths", {"README.md"}}})};
  if (message == "The user rejected the proposal.")
    return {Speak("Understood, I will not do that. What should I do instead?")};

  auto [cmd, rest] = Command(message);
  if (cmd == "read" && !rest.empty()) return {Local("readFiles", {{"paths", Words(rest)}})};
  if (cmd == "create" && !rest.empty()) {
    auto [path, content] = Command(rest);
    // Command lower-cased the path, so it is cut again from rest to keep its case: "create
    // Docs/A.md Hi" must write Docs/A.md. Only content is used from the split.
    path = rest.substr(0, rest.find_first_of(" \t\n"));
    return {Speak("I will create " + path + "."),
            Local("writeFile", {{"path", path}, {"content", (content.empty() ? "Created by Tolva." : content) + "\n"}})};
  }
  if (cmd == "modify" && !rest.empty()) {
    std::string path = rest.substr(0, rest.find_first_of(" \t\n"));
    // For "modify a.txt foo => bar", path is "a.txt" and change is "foo => bar". If only a path
    // was given, change is empty and the usage hint follows.
    std::string change = Trim(rest.substr(path.size()));
    // The first arrow splits the text, so NEW may contain "=>" but OLD cannot.
    size_t arrow = change.find("=>");
    if (arrow == std::string::npos)
      return {Speak("Tell me what to change as: modify PATH OLD => NEW")};
    nlohmann::json block = {{"oldString", Trim(change.substr(0, arrow))}, {"newString", Trim(change.substr(arrow + 2))}};
    return {Local("modifyFile", {{"path", path}, {"diffBlocks", nlohmann::json::array({block})}})};
  }
  if (cmd == "runall" && !rest.empty()) return UncappedRun(rest);
  if (cmd == "run" && !rest.empty())
    return {Local("runShell", {{"command", rest}, {"maxOutputChars", kMaxOutputChars}})};
  if (cmd == "search" && !rest.empty()) {
    std::string term = rest, dir = ".";
    // The last " in " separates the directory, so "search made in house in src" looks for "made in
    // house" under src. Without one, the whole rest is the term and the search starts at ".".
    if (size_t in = rest.rfind(" in "); in != std::string::npos) {
      term = Trim(rest.substr(0, in));
      dir = Trim(rest.substr(in + 4));
    }
    return {Local("localSearch", {{"dir", dir}, {"term", term}, {"maxOutputChars", kMaxOutputChars}})};
  }
  if (cmd == "websearch" && !rest.empty())
    return {{{"halvicSearched", {{"query", rest}, {"summary", "Top result for \"" + rest + "\": nothing surprising."}}}}};
  if (cmd == "image" && !rest.empty())
    return {Local("createImage", {{"description", "a tiny transparent picture"}, {"path", Words(rest).at(0)}, {"image", kTinyPng}})};
  if (cmd == "plan") return {Speak("Here is my plan."), Plan(0)};
  return {Speak("You said: " + message +
                "\n\nI can `read` files, `create` and `modify` a file, `run` a command, `search` the tree, "
                "`websearch`, make an `image` or propose a `plan`.")};
}

}  // namespace tolva::sim
