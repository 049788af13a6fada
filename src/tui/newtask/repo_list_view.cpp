// The repository list of the new-session view: the connected repositories with the working
// directory's own first, and entries that lead to the code host's page for connecting more.
#include <fmt/format.h>

#include <algorithm>

#include "base/settings.h"
#include "dottolva/config.h"
#include "fs/browser.h"
#include "local/local.h"
#include "styling/ansi.h"
#include "styling/width.h"
#include "styling/wrap.h"
#include "term/key.h"
#include "tui/newtask/new_task_view.h"

namespace tolva::tui {

std::string currentRepoOf(const newTaskDeps& deps) { return deps.currentRepo ? deps.currentRepo() : local::RepoFullName(); }

bool isAddRepoEntry(const flow::Repository& repo) {
  return repo.FullName == kAddRepoTitle && repo.owner.empty() && repo.name.empty();
}

std::vector<flow::Repository> appendNewRepos(const std::vector<flow::Repository>& repos, int perPage) {
  std::vector<flow::Repository> items;
  if (repos.empty()) return items;
  const flow::Repository add{std::string(kAddRepoTitle), "", ""};
  size_t run = static_cast<size_t>(std::max(perPage - 1, 1));
  for (size_t i = 0; i < repos.size(); ++i) {
    items.push_back(repos[i]);
    if ((i + 1) % run == 0) items.push_back(add);
  }
  if (!isAddRepoEntry(items.back())) items.push_back(add);
  return items;
}

std::string appInstallationURL() {
  std::string base = base::GetSettings().CodeHostUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/apps/halvic-labs-tolva/installations/select_target";
}

void repoDelegate::Render(std::string& out, const widgets::List& list, int index, const widgets::ListItem& item) const {
  const auto* entry = dynamic_cast<const repoItem*>(&item);
  if (!entry) return;
  // The name comes from the service: only our styles colour the list.
  std::string title = styling::StripTerminalControls(entry->repo.FullName);
  if (currentRepo_ && title == currentRepo_()) title += " (current repo)";
  // Within the list's width, the "> " of the cursor's entry included; cut names say so.
  int room = std::max(list.Width() - 2, 1);
  std::string text = styling::Truncate(title, room, "…");
  int pad = std::min(longestRepoTitleLen + 4, room) - styling::StringWidth(text);
  if (pad > 0) text.append(static_cast<size_t>(pad), ' ');
  if (index == list.Index()) {
    out += attr_->Theme.RepoItemSelectedStyle.Render("> " + text);
  } else {
    out += attr_->Theme.RepoItemStyle.Render(text);
  }
}

repoListView::repoListView(const SharedAttr& attr, newTaskDeps deps)
    : list({}, std::make_shared<repoDelegate>(0, attr, nullptr), attr.Width, 0), attr_(&attr), deps_(std::move(deps)) {}

std::string repoListView::currentRepo() const { return currentRepoOf(deps_); }

void repoListView::AddRepos(std::vector<flow::Repository> repos) {
  std::string current = currentRepo();
  std::stable_partition(repos.begin(), repos.end(), [&](const flow::Repository& r) { return r.FullName == current; });
  int perPage = deps_.repoPerPage.value_or(dottolva::CurrentConfig().DisplayConfig.NewSessionViewConfig.RepoPerPage);
  if (perPage < 3) perPage = 2;

  std::vector<widgets::ListItemPtr> items;
  size_t longest = 0;
  for (flow::Repository& r : appendNewRepos(repos, perPage)) {
    longest = std::max(longest, r.FullName.size());
    items.push_back(std::make_shared<const repoItem>(std::move(r)));
  }
  wantedHeight_ = std::min(static_cast<int>(items.size()), perPage) + 6;
  auto delegate = std::make_shared<repoDelegate>(static_cast<int>(longest) + 15, *attr_,
                                                 [deps = deps_] { return currentRepoOf(deps); });
  list = widgets::List(std::move(items), std::move(delegate), attr_->Width, fittedHeight());
  // The add entries are ways to connect more, not repositories.
  list.CountsInStatus = [](const widgets::ListItem& item) {
    const auto* entry = dynamic_cast<const repoItem*>(&item);
    return entry && !isAddRepoEntry(entry->repo);
  };
  list.SetFilteringEnabled(true);
  list.SetShowFilter(true);
  list.KeyMap.Quit.Unbind();
  list.KeyMap.ClearFilter.Unbind();
  list.SetShowHelp(false);
  list.SetShowStatusBar(true);
  list.SetStatusBarItemName("Repo", "Repos");
  list.SetShowPagination(true);
  list.Title = "Available repos";
}

term::Cmd repoListView::choose() {
  widgets::ListItemPtr selected = list.SelectedItem();
  // Only a filter is cleared: without one the cursor stays, so the add entry can be chosen again.
  if (list.GetFilterState() != widgets::FilterState::Unfiltered) list.ResetFilter();
  const auto* entry = dynamic_cast<const repoItem*>(selected.get());
  if (!entry) return nullptr;
  if (!isAddRepoEntry(entry->repo)) return [chosen = entry->repo] { return term::Msg(repoChosenMsg{chosen}); };
  auto open = deps_.openBrowser ? deps_.openBrowser : [](std::string_view u) { return fs::OpenBrowser(u); };
  // Starting a browser can take a while: never on the event loop.
  return [open, url = appInstallationURL()]() -> term::Msg {
    if (auto st = open(url); !st) {
      return term::PrintLineMsg{
          fmt::format("Failed to open browser: {}. Please navigate to the URL {} manually.", st.error().message(), url)};
    }
    return {};
  };
}

term::Cmd repoListView::Update(const term::Msg& msg) {
  if (const auto* key = msg.as<term::KeyMsg>(); key && key->Is("enter")) return choose();
  if (msg.is<term::WindowSizeMsg>()) {
    list.SetSize(attr_->Width, fittedHeight());
    return nullptr;
  }
  return list.Update(msg);
}

// Taller than the screen, the list would push its heading and its cursor above the top line.
int repoListView::fittedHeight() const {
  if (attr_->Height <= 0) return wantedHeight_;
  int room = attr_->Height - kLinesAroundRepoList - attr_->Theme.RepoStyle.GetVerticalFrameSize() - 1;
  constexpr int kLeast = 5;  // title, status and one entry
  return std::max(std::min(wantedHeight_, room), std::min(wantedHeight_, kLeast));
}

std::string repoListView::View() const { return attr_->Theme.RepoStyle.Render(list.View()); }

}  // namespace tolva::tui
