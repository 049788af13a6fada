// Reading query values back out of URLs in tests.
#pragma once

#include <string>

namespace tolva::auth::testing {

inline std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The decoded value of `key` in the query of `url` (or in a form body), "" when absent.
inline std::string QueryValue(const std::string& url, const std::string& key) {
  size_t q = url.find('?');
  std::string query = q == std::string::npos ? url : url.substr(q + 1);
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = pair.find('=');
    if (PercentDecode(pair.substr(0, eq)) == key) return eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return "";
}

inline bool HasKey(const std::string& url, const std::string& key) {
  size_t q = url.find('?');
  std::string query = "&" + (q == std::string::npos ? url : url.substr(q + 1));
  return query.find("&" + key + "=") != std::string::npos;
}

}  // namespace tolva::auth::testing
