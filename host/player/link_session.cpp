/*
 * Turns the parts of a link into the player's options, or into one line saying why not. The time
 * is judged before the keys, so a link with both wrong is refused for its time.
 */
#include "host/player/link_session.h"

#include <cstdio>

#include "host/common/show_seconds.h"
#include "host/control/key_schedule.h"

namespace gm {

namespace {

// "--keys: bad entry 'x'" read as the link's: "bad ?keys=: bad entry 'x'", "--keys LIST" as "?keys=LIST".
std::string asLinks(std::string why) {
    constexpr std::string_view kOption = "--keys: ";
    if (why.starts_with(kOption)) why = "bad ?keys=: " + why.substr(kOption.size());
    // The search goes on from the text just put in, which does not hold "--keys " itself, so the
    // loop ends.
    for (size_t at = why.find("--keys "); at != std::string::npos; at = why.find("--keys ", at))
        why.replace(at, 7, "?keys=");
    return why;
}

} // namespace

std::variant<ShowPlayerOptions, LinkRefused> readLinkSession(std::optional<std::string_view> t,
                                                             std::string_view keys, bool paused) {
    ShowPlayerOptions options;
    if (t) {
        const std::optional<double> seconds = readShowSeconds(*t);
        const std::string link = "?t=" + std::string(*t);
        if (!seconds)
            return LinkRefused{link +
                               ": the start time must be a number of seconds from 0 on, such as ?t=48.5"};
        // The limit itself is still allowed. ShowPlayer's constructor only lifts a start below 0,
        // so the upper bound is kept here.
        if (*seconds > kLatestMomentSeconds) {
            char most[32];
            std::snprintf(most, sizeof most, "%g", kLatestMomentSeconds);
            return LinkRefused{link + ": a link starts at most " + most + " s into the show"};
        }
        options.startAt = secondsToTicks(*seconds);
    }
    try {
        if (!keys.empty()) options.script = parseKeyList(keys);
    } catch (const KeyListError& error) {
        return LinkRefused{asLinks(error.what())};
    }
    // Kept as the link wrote it: ShowPlayer::linkKeys puts this text into a new link and rebuilds
    // the list from the script only when it is empty.
    options.scriptText = std::string(keys);
    // A page plays on a gesture.
    options.startsAs = paused ? Lands::Paused : Lands::Ready;
    return options;
}

} // namespace gm
