// A session of the player from a link to a moment, as the page gives it: ?t= (the show time to
// start at, read as --from reads its own, from 0 to the latest moment a move goes to), ?keys= (the
// scripted keys, as --keys reads them) and ?paused (hold the first frame shown). The page's engine
// judges a link here alone; what it refuses, it refuses with the line the page shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/player/show_player.h"

namespace gm {

struct LinkRefused {
    std::string why; // "?t=abc: the start time must be a number of seconds from 0 on, such as ?t=48.5"
};

// The player's options for the link: `t` (absent: from the start), `keys`, `paused`. The first run
// waits for the viewer (Lands::Ready), or holds its first frame (Lands::Paused).
std::variant<ShowPlayerOptions, LinkRefused> readLinkSession(std::optional<std::string_view> t,
                                                             std::string_view keys, bool paused);

} // namespace gm
