// The end scroller's text: credits, greetings and the dedication, 59 lines.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace gm {

inline constexpr int16_t kCreditLineCount = 59;

// Fills the list back to front: index 58 gets the first line to be read, index 0 the last, so
// that a higher index stands higher on the screen.
void fillCreditLines(std::array<std::string_view, kCreditLineCount>& creditLines);

// The handle the credits name for a role ("Code", "Graphics", "Music"): the handle line above
// the role's line, without its leading blanks. Empty when the credits have no such role.
std::string_view creditedHandle(std::string_view role);

} // namespace gm
