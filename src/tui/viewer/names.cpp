#include "tui/viewer/names.h"

#include <fmt/format.h>

#include "tui/viewer/cells.h"

namespace tolva::tui {

std::string FileTitle(const DiffFile& f) {
  std::string name = f.OldName == f.NewName ? f.NewName : fmt::format("{} → {}", f.OldName, f.NewName);
  return fmt::format("📄 {}", PlainText(name));
}

std::string TreeName(const DiffFile& f) {
  std::string name;
  if (f.Binary) {
    name = (f.NewName == "/dev/null" ? f.OldName : f.NewName) + " (binary)";
  } else if (f.NewName == "/dev/null") {
    name = f.OldName + " (deleted)";
  } else if (f.OldName == "/dev/null") {
    name = f.NewName + " (new)";
  } else if (f.Renamed) {
    name = f.NewName + " (renamed)";
  } else {
    name = f.NewName;
  }
  return PlainText(name);
}

std::vector<std::string> FileNotes(const DiffFile& f) {
  std::vector<std::string> notes;
  if (f.Binary) notes.emplace_back("Binary file changed");
  if (f.Renamed) notes.emplace_back("Renamed, content unchanged");
  if (!f.OldMode.empty() && !f.NewMode.empty() && f.OldName != "/dev/null" && f.NewName != "/dev/null") {
    notes.push_back(PlainText(fmt::format("Mode changed from {} to {}", f.OldMode, f.NewMode)));
  }
  if (!f.Binary && f.Hunks.empty() && (f.OldName == "/dev/null" || f.NewName == "/dev/null") &&
      !(f.OldMode.empty() && f.NewMode.empty())) {
    notes.emplace_back(f.OldName == "/dev/null" ? "New empty file" : "Deleted empty file");
  }
  return notes;
}

}  // namespace tolva::tui
