// Fuzzes what the page's engine reads of a link (?t=, ?keys=, ?paused) on its way to a session.
// The engine's exports are built for the web only, so this follows them with the pieces they
// call: the start time read as gm_web_read_seconds reads it and refused past the latest moment
// as the worker does, the keys read by parseKeyList, and the player made from both as
// gm_web_new_session makes it. Input: the first byte's lowest bit is `paused`, then the text of
// t up to the first line break, then the keys.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/common/show_seconds.h"
#include "host/control/key_schedule.h"
#include "host/player/show_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool paused = (data[0] & 1) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t lineBreak = rest.find('\n');
    const std::string t(rest.substr(0, lineBreak));
    const std::string keys(lineBreak == std::string_view::npos ? std::string_view{}
                                                               : rest.substr(lineBreak + 1));

    const double startSeconds = gm::readShowSeconds(t).value_or(-1.0);
    if (startSeconds < 0 || startSeconds > gm::kLatestMomentSeconds) return 0;
    try {
        gm::ShowPlayerOptions options;
        // The engine takes the keys as a C string: they end at the first zero byte.
        const std::string cKeys(keys.c_str());
        if (!cKeys.empty()) options.script = gm::parseKeyList(cKeys);
        options.scriptText = cKeys;
        options.startAt = gm::secondsToTicks(startSeconds);
        options.startPlaying = false;
        options.startPaused = paused;
        if (options.startAt < 0) std::abort();
        const gm::ShowPlayer player(std::move(options));
        if (player.state() != gm::ShowPlayerState::Loading) std::abort(); // its first run is yet to come
    } catch (const gm::KeyListError&) {
    }
    return 0;
}
