/*
 * Runs Source-highlight over single lines and collects coloured byte ranges instead of formatted
 * output. StateFor finds the language by file name and returns its parsed state, opening the
 * library on first use; each highlighter then works from that shared state with formatters and a
 * position of its own. During a call to Line the library reports each element to a SpanFormatter,
 * which appends to that call's list. Where one line ends inside a comment or string, the next
 * starts there, until Reset.
 */
#include "tui/viewer/syntax.h"

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <exception>
#include <map>
#include <mutex>
#include <string>

#include "base/log.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

// The element names of the language files, by the colour class they get here.
SyntaxKind KindOf(std::string_view element) {
  static const std::map<std::string_view, SyntaxKind> kinds = {
      {"keyword", SyntaxKind::Keyword},   {"type", SyntaxKind::Type},           {"usertype", SyntaxKind::Type},
      {"classname", SyntaxKind::Type},    {"string", SyntaxKind::String},       {"regexp", SyntaxKind::String},
      {"specialchar", SyntaxKind::String}, {"comment", SyntaxKind::Comment},    {"todo", SyntaxKind::Comment},
      {"number", SyntaxKind::Number},     {"preproc", SyntaxKind::Preproc},     {"function", SyntaxKind::Function},
      {"predef_func", SyntaxKind::Function},
  };
  // Elements without a colour class here count as plain.
  auto it = kinds.find(element);
  return it == kinds.end() ? SyntaxKind::Plain : it->second;
}

// Collects the elements of one line as spans.
class SpanFormatter final : public srchilite::Formatter {
 public:
  // Holds a reference to the owner's pointer, not the pointer's value, so formatters made once
  // write to whichever list the current call to Line has set.
  SpanFormatter(SyntaxKind kind, std::vector<SyntaxSpan>*& out) : kind_(kind), out_(out) {}
  void format(const std::string& s, const srchilite::FormatterParams* params) override {
    if (!out_ || !params || params->start < 0 || s.empty()) return;
    auto begin = static_cast<uint32_t>(params->start);
    auto end = static_cast<uint32_t>(begin + s.size());
    // Joins pieces that touch and share a kind: 0-3 followed by 3-5 becomes 0-5.
    if (!out_->empty() && out_->back().Kind == kind_ && out_->back().End == begin) {
      out_->back().End = end;
    } else {
      out_->push_back({begin, end, kind_});
    }
  }

 private:
  SyntaxKind kind_;
  std::vector<SyntaxSpan>*& out_;
};

// The language files, read once per process; Source-highlight's parsed states are shared by
// every highlighter of the same language.
struct Library {
  // Held by StateFor for its whole run, as it guards all the members below.
  std::mutex mu;
  bool failed = false;
  std::string dataDir;
  std::unique_ptr<srchilite::LangMap> langMap;
  // Declared before langDefs so that it is destroyed after the manager that points to it.
  std::unique_ptr<srchilite::RegexRuleFactory> rules;  // the manager's, which it does not delete
  std::unique_ptr<srchilite::LangDefManager> langDefs;
  // Keyed by language file, so file names that map to the same language share one state.
  std::map<std::string, srchilite::HighlightStatePtr> states;
};

Library& TheLibrary() {
  static Library lib;
  return lib;
}

srchilite::HighlightStatePtr StateFor(std::string_view fileName) {
  Library& lib = TheLibrary();
  std::lock_guard lock(lib.mu);
  if (lib.failed) return {};
  try {
    if (!lib.langDefs) {
      // Without the language map nothing can be coloured: try once per process.
      lib.failed = true;
      lib.dataDir = srchilite::Settings::retrieveDataDir();
      lib.langMap = std::make_unique<srchilite::LangMap>(lib.dataDir, "lang.map");
      lib.langMap->open();
      lib.rules = std::make_unique<srchilite::RegexRuleFactory>();
      lib.langDefs = std::make_unique<srchilite::LangDefManager>(lib.rules.get());
      // Reached only if no step above threw; otherwise the flag stays set and later calls return
      // an empty state at once.
      lib.failed = false;
    }
    // The language map is asked about the last part of the path: "a/src/main.cpp" is looked up as
    // "main.cpp".
    size_t slash = fileName.rfind('/');
    std::string base(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
    std::string langFile = lib.langMap->getMappedFileNameFromFileName(base);
    if (langFile.empty()) return {};
    auto it = lib.states.find(langFile);
    // If loading throws, nothing is stored, so only this language is affected and its next file
    // tries again.
    if (it == lib.states.end()) it = lib.states.emplace(langFile, lib.langDefs->getHighlightState(lib.dataDir, langFile)).first;
    return it->second;
  } catch (const std::exception& e) {
    // A missing or broken language file: the code stays uncoloured.
    log::Warn("Syntax colours are not available", "file", std::string(fileName), "err", e.what());
    return {};
  } catch (...) {
    log::Warn("Syntax colours are not available", "file", std::string(fileName));
    return {};
  }
}

}  // namespace

// Its members refer to each other by address, so it must stay where it was built; the outer class
// moves only the pointer to it.
struct SyntaxHighlighter::Impl {
  explicit Impl(srchilite::HighlightStatePtr state)
      : formatters_(srchilite::FormatterPtr(new SpanFormatter(SyntaxKind::Plain, out_))), highlighter_(state) {
    // Keep this list in step with KindOf: an element named only there would go to the default
    // formatter and come out plain.
    for (std::string_view element : {"keyword", "type", "usertype", "classname", "string", "regexp", "specialchar",
                                     "comment", "todo", "number", "preproc", "function", "predef_func"}) {
      formatters_.addFormatter(std::string(element), srchilite::FormatterPtr(new SpanFormatter(KindOf(element), out_)));
    }
    highlighter_.setFormatterManager(&formatters_);
    highlighter_.setFormatterParams(&params_);
  }

  std::vector<SyntaxSpan> Line(std::string_view text) {
    std::vector<SyntaxSpan> spans;
    out_ = &spans;
    // Span offsets are built from this position, so it goes back to 0 for each line.
    params_.start = 0;
    try {
      highlighter_.highlightParagraph(std::string(text));
    } catch (const std::exception& e) {
      log::Warn("Syntax colours failed on a line", "err", e.what());
      // A line that fails halfway gets no colours rather than some of them.
      spans.clear();
    } catch (...) {
      spans.clear();
    }
    // The list is local to this call, so the formatters must not keep a way to it.
    out_ = nullptr;
    std::erase_if(spans, [](const SyntaxSpan& s) { return s.Kind == SyntaxKind::Plain; });
    return spans;
  }

  // Both steps are needed: clearing the stack forgets the states to return to, and setting the
  // main state leaves the one an unfinished comment was in.
  void Reset() {
    highlighter_.clearStateStack();
    highlighter_.setCurrentState(highlighter_.getMainState());
  }

  // Declared first because the formatters bind to it; members are destroyed in reverse, so the
  // highlighter goes before the formatters and parameters it points to.
  std::vector<SyntaxSpan>* out_ = nullptr;
  srchilite::FormatterParams params_;
  srchilite::FormatterManager formatters_;
  srchilite::SourceHighlighter highlighter_;
};

SyntaxHighlighter::SyntaxHighlighter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
SyntaxHighlighter::~SyntaxHighlighter() = default;
SyntaxHighlighter::SyntaxHighlighter(SyntaxHighlighter&&) noexcept = default;
SyntaxHighlighter& SyntaxHighlighter::operator=(SyntaxHighlighter&&) noexcept = default;
// A moved-from highlighter has no Impl, so neither this nor Reset may be called on it.
std::vector<SyntaxSpan> SyntaxHighlighter::Line(std::string_view text) { return impl_->Line(text); }
void SyntaxHighlighter::Reset() { impl_->Reset(); }

std::unique_ptr<SyntaxHighlighter> NewSyntaxHighlighter(std::string_view fileName) {
  srchilite::HighlightStatePtr state = StateFor(fileName);
  if (!state) return nullptr;
  return std::make_unique<SyntaxHighlighter>(std::make_unique<SyntaxHighlighter::Impl>(state));
}

}  // namespace tolva::tui
