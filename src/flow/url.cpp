/*
 * Checks URLs, escapes text for use in queries and path segments, and adds parameters to a URL's
 * query. URLs are parsed and reassembled by libcurl, called through the table of functions that
 * LoadCurl returns, while the escaping is done here.
 */
#include "flow/url.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <vector>

#include "flow/curl_api.h"

namespace tolva::flow {
namespace {

// Frees a parsed URL through the loaded library.
struct UrlFree {
  // Kept beside the handle so that it is freed by the same library that made it; AddQuery also
  // takes its function table from here.
  const CurlApi* api;
  void operator()(CURLU* h) const { api->url_cleanup(h); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

void AppendEscaped(unsigned char c, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // High half first: '/' is 0x2F and becomes "%2F".
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding of one key or value; "+" is a space. Bad escapes are kept as they are.
std::string QueryUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

base::Result<Url> Parse(std::string_view url) {
  std::string why;
  const CurlApi* api = LoadCurl(&why);
  if (api == nullptr) return base::Fail("cannot load the HTTP library: " + why);
  Url h(api->url(), UrlFree{api});
  std::string text(url);
  // The flag lets through schemes that libcurl itself cannot fetch. `text` is there because a
  // string_view need not end in a null byte.
  CURLUcode rc = h ? api->url_set(h.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) : CURLUE_OUT_OF_MEMORY;
  if (rc != CURLUE_OK) return base::Fail(fmt::format("parse \"{}\": {}", url, api->url_strerror(rc)));
  return h;
}

}  // namespace

base::Status CheckURL(std::string_view url) {
  auto parsed = Parse(url);
  if (!parsed) return std::unexpected(parsed.error());
  return {};
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that bytes from 0x80 up give a valid index into the hex table.
  for (unsigned char c : text) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendEscaped(c, out);
    }
  }
  return out;
}

std::string PathSegment(std::string_view text) {
  // As a whole path segment, ".." would mean the parent directory, so it becomes "%2E%2E"; the
  // dots in "a..b" stay.
  bool only_dots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // A slash is escaped too, which keeps the text one segment, and a space becomes "%20", not the
    // "+" of QueryEscape.
    if (Unreserved(c) && !(only_dots && c == '.')) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(c, out);
    }
  }
  return out;
}

// The query is taken apart and rebuilt, so the URL's own parameters may change order and spelling:
// "?b=2&a=1" with a=3 added ends as "?a=1&a=3&b=2".
base::Result<std::string> AddQuery(std::string_view url, const QueryParams& params) {
  auto parsed = Parse(url);
  if (!parsed) return std::unexpected(parsed.error());
  CURLU* h = parsed->get();
  const CurlApi& c = *parsed->get_deleter().api;

  // Keys sorted, each key's values in the order they came: first the URL's own, then ours.
  std::map<std::string, std::vector<std::string>> query;
  char* raw = nullptr;
  // Without a decode flag the query comes back still escaped, so a "%26" inside a value is not
  // mistaken for a separator.
  if (c.url_get(h, CURLUPART_QUERY, &raw, 0) == CURLUE_OK && raw != nullptr) {
    std::string_view rest(raw);
    while (!rest.empty()) {
      size_t amp = rest.find('&');
      std::string_view pair = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      if (pair.empty()) continue;
      size_t eq = pair.find('=');
      std::string key = QueryUnescape(pair.substr(0, eq));
      // A key without '=' gets an empty value and is written back as "key=".
      std::string value = eq == std::string_view::npos ? "" : QueryUnescape(pair.substr(eq + 1));
      query[key].push_back(std::move(value));
    }
  }
  // `rest` points into this buffer, so it can be freed only after the loop.
  c.free(raw);
  for (const auto& [key, value] : params) query[key].push_back(value);

  std::string encoded;
  for (const auto& [key, values] : query) {
    for (const auto& value : values) {
      if (!encoded.empty()) encoded += '&';
      encoded += QueryEscape(key);
      encoded += '=';
      encoded += QueryEscape(value);
    }
  }
  // A null pointer removes the query altogether. With no flags the text is taken as already
  // encoded and is not escaped twice.
  c.url_set(h, CURLUPART_QUERY, encoded.empty() ? nullptr : encoded.c_str(), 0);
  char* full = nullptr;
  if (CURLUcode rc = c.url_get(h, CURLUPART_URL, &full, 0); rc != CURLUE_OK) {
    return base::Fail(fmt::format("parse \"{}\": {}", url, c.url_strerror(rc)));
  }
  std::string out(full);
  c.free(full);
  return out;
}

}  // namespace tolva::flow
