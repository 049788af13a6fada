// Small stateless helpers: days between dates, random tokens, whether input is piped.
#pragma once

#include <chrono>
#include <string>

namespace tolva::fs {

// The number of UTC midnights between `t` and now: 0 for any earlier time of the same UTC day,
// 1 for the previous UTC day, negative for future days.
int DaysAgo(std::chrono::system_clock::time_point t);
// The same, counted from `now` instead of the clock.
int DaysAgo(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now);

// `n` bytes from the system's cryptographic random source in URL-safe Base64 with "=" padding:
// 4*ceil(n/3) characters (44 for 32).
std::string GenerateRandomString(int n);

// True when standard input is not a character device (a pipe, a file or a socket); false for a
// terminal, for /dev/null and when standard input cannot be examined.
bool IsInputPiped();

}  // namespace tolva::fs
