// The five-column session table.
#pragma once

#include <optional>

#include "widgets/table.h"

namespace tolva::tui {

// An unfocused session table `width` cells wide with centred column titles. Its height follows
// the interface's screen height when there is one (`screen_height`), else 0: callers set it.
widgets::Table NewTaskTable(const widgets::TableStyles& styles, int width, std::optional<int> screen_height = std::nullopt);

}  // namespace tolva::tui
