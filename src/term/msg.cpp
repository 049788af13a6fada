#include "term/msg.h"

#include <cxxabi.h>

#include <cstdlib>

namespace tolva::term {

std::string Msg::TypeName() const {
  if (!holder_) return {};
  const char* mangled = holder_->type().name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  // Drop the namespaces of the outer name, leaving template arguments alone.
  size_t limit = name.find('<');
  size_t colon = name.rfind("::", limit == std::string::npos ? std::string::npos : limit);
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

}  // namespace tolva::term
