// Integer 3D points and screen points, shared by the built-in object and the scenes.
#pragma once

#include <cstdint>

namespace gm {

struct Point3 {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    friend constexpr bool operator==(const Point3&, const Point3&) = default;
};

struct ScreenPoint {
    int16_t x = 0;
    int16_t y = 0;
    friend constexpr bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

} // namespace gm
