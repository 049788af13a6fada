/*
 * Looks up request values and builds replies and escaped text for the handlers. The lookups turn
 * an absent key into an empty string, so a caller that must tell absent from empty needs HasQuery.
 * Replies with a plain body go through one helper, while a redirect is put together separately
 * because it carries a header as well.
 */
#include "sim/http.h"

#include <cctype>

namespace tolva::sim {

namespace {
std::string First(const std::multimap<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}
}  // namespace

std::string HttpRequest::Query(const std::string& key) const { return First(query, key); }
std::string HttpRequest::Form(const std::string& key) const { return First(form, key); }

// The map orders names with regard to case, so a plain find for "Authorization" would miss
// "authorization"; hence the scan over all headers.
std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (k.size() != name.size()) continue;
    bool same = true;
    // The casts matter: tolower is undefined for negative char values.
    for (size_t i = 0; i < k.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return v;
  }
  return {};
}

namespace {
HttpResponse Make(int status, const char* contentType, std::string body) {
  HttpResponse r;
  r.status = status;
  r.contentType = contentType;
  r.body = std::move(body);
  return r;
}
}  // namespace

HttpResponse HttpResponse::Json(int status, std::string body) {
  return Make(status, "application/json; charset=utf-8", std::move(body));
}
HttpResponse HttpResponse::Text(int status, std::string body) {
  return Make(status, "text/plain; charset=utf-8", std::move(body));
}
HttpResponse HttpResponse::Html(int status, std::string body) {
  return Make(status, "text/html; charset=utf-8", std::move(body));
}

HttpResponse HttpResponse::Redirect(const std::string& location, int status) {
  HttpResponse r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.headers.emplace("Location", location);
  r.body = "<a href=\"" + HtmlEscape(location) + "\">Found</a>.\n";
  return r;
}

std::string UrlEncode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half of the byte comes first: '/' is 0x2F and becomes "%2F", a space becomes
      // "%20" and not "+".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    out += UrlEncode(k) + "=" + UrlEncode(v);
  }
  return out;
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // One pass over the input keeps new entities from being escaped again: "<" becomes "&lt;",
      // not "&amp;lt;".
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tolva::sim
