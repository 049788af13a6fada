/*
 * Turns stored tasks and a little fixed text into HTML and registers the pages as GET routes. A
 * session request finds its task in the store, SessionBody renders the task as it stands at that
 * moment, and Page wraps the result in the document shell. Page escapes the title but inserts the
 * body as markup, so whoever builds a body must escape the values put into it.
 */
#include "sim/pages.h"

#include "sim/context.h"
#include "sim/http.h"
#include "sim/wire.h"

namespace tolva::sim {

namespace {

std::string Page(const std::string& title, const std::string& body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
         "</title></head><body>\n" + body + "</body></html>\n";
}

std::string SessionBody(const Task& t) {
  // Status and steps come from one view taken at a single instant, so the heading and the list
  // agree with each other.
  TaskView view = ViewAt(t, Clock::now());
  std::string body = "<h1>" + HtmlEscape(t.title) + "</h1>\n<p>Status: <strong id=\"status\">" +
                     HtmlEscape(view.status) + "</strong></p>\n";
  if (!t.sourceId.empty()) body += "<p>Repository: " + HtmlEscape(t.sourceId) + "</p>\n";
  body += "<pre>" + HtmlEscape(t.description) + "</pre>\n<h2>Activity</h2>\n<ol>\n";
  std::string diff;
  for (const Step* s : view.steps) {
    const auto& a = s->agentActivity;
    std::string line = s->userActivity.is_null() ? "agent" : "you";
    // These checks are not exclusive: a step with the message "Done" that also completes the task
    // reads "agent: Done: completed the session".
    if (a.contains("agentMessaged")) line += ": " + a["agentMessaged"].value("text", "");
    if (a.contains("planGenerated")) line += ": updated the plan";
    if (a.contains("taskFailed")) line += ": failed: " + a["taskFailed"].value("userVisibleFailureMessage", "");
    if (a.contains("taskCompleted")) line += ": completed the session";
    // Assigned, not appended: the last step with a patch wins, and one without a unidiff clears
    // the earlier diff. The [] lookups on const JSON need their keys to exist; only unidiff may be
    // absent.
    if (a.contains("planStepProgressUpdated")) diff = a["planStepProgressUpdated"]["cumulativePatch"].value("unidiff", "");
    if (a.contains("taskCompleted")) diff = a["taskCompleted"]["commit"]["patch"].value("unidiff", "");
    body += "<li>" + HtmlEscape(FormatTime(s->visibleAt)) + " " + HtmlEscape(line) + "</li>\n";
  }
  body += "</ol>\n";
  if (!diff.empty()) body += "<h2>Changes</h2>\n<pre id=\"diff\">" + HtmlEscape(diff) + "</pre>\n";
  return body;
}

}  // namespace

void RegisterPageRoutes(Router& router, SimContext& sim) {
  router.Get("/session/([^/]+)", [&sim](const HttpRequest& req) {
    // Index 0 is the whole matched path, so the session id is at 1.
    auto t = sim.store.GetTask(req.matches.at(1));
    if (!t) return HttpResponse::Html(404, Page("Session not found", "<h1>Session not found</h1>\n"));
    return HttpResponse::Html(200, Page(t->title + " - Tolva", SessionBody(*t)));
  });
  router.Get("/docs/?", [](const HttpRequest&) {
    return HttpResponse::Html(
        200, Page("Tolva docs", "<h1>Tolva</h1>\n<p>Connect a GitHub repository, then run "
                                "<code>tolva new \"your task\"</code> inside its checkout.</p>\n"));
  });
  router.Get("/", [&sim](const HttpRequest&) {
    return HttpResponse::Html(200, Page("tolva-sim", "<h1>tolva-sim</h1>\n<p>Local service for Tolva at " +
                                                         HtmlEscape(sim.BaseUrl()) + ".</p>\n"));
  });
}

}  // namespace tolva::sim
