// Fuzzes what the page's engine reads of a link (?t=, ?keys=, ?paused) on its way to a session:
// the engine's own reader (readLinkSession), and the player made from what it gives. Input: the
// first byte's lowest bit is `paused`, its second whether there is a ?t=, then the text of t up
// to the first line break, then the keys.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/player/link_session.h"
#include "host/player/show_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool paused = (data[0] & 1) != 0;
    const bool hasT = (data[0] & 2) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t lineBreak = rest.find('\n');
    // The engine takes both as C strings: they end at the first zero byte.
    const std::string t(std::string(rest.substr(0, lineBreak)).c_str());
    const std::string keys(
        std::string(lineBreak == std::string_view::npos ? std::string_view{} : rest.substr(lineBreak + 1))
            .c_str());

    std::variant<gm::ShowPlayerOptions, gm::LinkRefused> read =
        gm::readLinkSession(hasT ? std::optional<std::string_view>(t) : std::nullopt, keys, paused);
    if (const auto* refused = std::get_if<gm::LinkRefused>(&read)) {
        // A refusal says why, in the link's words.
        if (refused->why.find('?') == std::string::npos) std::abort();
        return 0;
    }
    gm::ShowPlayerOptions options = std::get<gm::ShowPlayerOptions>(std::move(read));
    // What a link can ask for stays within what a move may go to.
    if (options.startAt < 0 || options.startAt > gm::secondsToTicks(gm::kLatestMomentSeconds)) std::abort();
    if (options.startsAs != (paused ? gm::Lands::Paused : gm::Lands::Ready)) std::abort();
    gm::ShowPlayer player(std::move(options));
    // A move before anything is on screen goes nowhere; a play is kept for when it lands.
    if (player.move(gm::Move::Ahead).changed) std::abort();
    if (!player.move(gm::Move::Play).changed || player.state() != gm::ShowPlayerState::Loading) std::abort();
    return 0;
}
