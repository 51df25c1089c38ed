/*
 * Turns the text of a key list into timed presses and plays them into the keyboard controller.
 * Each press becomes two events, a press and a release, sorted by due time and walked once by an
 * index that only moves forward. deliverDue() must therefore be called with times that do not go
 * back, and it sends whatever has come due since the last call.
 */
#include "host/common/key_schedule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace gm {

namespace {

// Times past this are treated as "never" rather than overflowing the tick count.
constexpr double kLatestSeconds = 1e9;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

[[noreturn]] void fail(std::string_view entry, std::string_view why) {
    throw KeyListError("--keys: '" + std::string(entry) + "': " + std::string(why));
}

// A plain decimal number of seconds ("12", "12.5", ".5"); no sign, exponent or nan.
bool readSeconds(std::string_view text, double& seconds) {
    if (text.empty()) return false;
    // This keeps out the exponents, signs, "inf" and "nan" that from_chars would accept or partly
    // read. "1.2.3" passes here but fails below, because the parse stops at the second dot.
    for (char c : text)
        if ((c < '0' || c > '9') && c != '.') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(seconds);
}

Ticks ticksAtSeconds(double seconds) { return secondsToTicks(std::min(seconds, kLatestSeconds)); }

KeyPress parseEntry(std::string_view entry) {
    const size_t at = entry.find('@');
    if (at == std::string_view::npos) fail(entry, "expected NAME@SECONDS, e.g. space@12.5");
    const std::string_view name = entry.substr(0, at);
    std::string_view when = entry.substr(at + 1);
    std::string_view hold;
    const size_t plus = when.find('+');
    const bool hasHold = plus != std::string_view::npos;
    if (hasHold) {
        hold = when.substr(plus + 1);
        when = when.substr(0, plus);
    }
    if (name.empty()) fail(entry, "no key name before '@'");
    // fail() throws, so past the check below the key is known to hold a value.
    const std::optional<ScanCode> key = scanCodeNamed(name);
    if (!key) fail(entry, "unknown key '" + std::string(name) + "'");
    double pressSeconds = 0;
    if (!readSeconds(when, pressSeconds))
        fail(entry, "the time must be a number of seconds >= 0, e.g. space@12.5");
    // Without a '+' part the key is held for the tap length.
    double holdSeconds = kTapSeconds;
    if (hasHold && (!readSeconds(hold, holdSeconds) || holdSeconds <= 0))
        fail(entry, "the hold must be a number of seconds > 0, e.g. space@12.5+3");
    return KeyPress{*key, ticksAtSeconds(pressSeconds), ticksAtSeconds(pressSeconds + holdSeconds)};
}

} // namespace

std::vector<KeyPress> parseKeyList(std::string_view list) {
    std::vector<KeyPress> presses;
    if (trimmed(list).empty()) throw KeyListError("--keys: the list is empty; e.g. --keys space@12.5");
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string_view entry = trimmed(
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // A trailing or doubled comma ends up here: "space@1," leaves an empty last entry.
        if (entry.empty()) throw KeyListError("--keys: empty entry in '" + std::string(list) + "'");
        presses.push_back(parseEntry(entry));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return presses;
}

// -1 marks a press not yet delivered.
KeySchedule::KeySchedule(const std::vector<KeyPress>& presses) : pressDeliveredAtPoll_(presses.size(), -1) {
    for (size_t i = 0; i < presses.size(); ++i) {
        events_.push_back(Event{presses[i].pressAt, presses[i].key, true, i});
        events_.push_back(Event{presses[i].releaseAt, presses[i].key, false, i});
    }
    // Stability matters on ties: a press is added before its own release, so it stays first even
    // when the cap gives both the same tick, and equal times otherwise keep list order.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const Event& a, const Event& b) { return a.due < b.due; });
}

void KeySchedule::deliverDue(Ticks now, KeyboardController& keyboard) {
    // Numbers the calls, so that a release can tell whether its press went out in this very one.
    ++poll_;
    // If one call finds both a press and its release due, it sends the press and stops; the next
    // call sends the release. Stopping, rather than skipping ahead, also delays the events behind
    // it and so keeps their order.
    while (next_ < events_.size() && events_[next_].due <= now) {
        const Event& event = events_[next_];
        // Hold a release back to the next edge when its press went out on this one.
        if (!event.press && pressDeliveredAtPoll_[event.pressIndex] == poll_) break;
        sendKey(keyboard, event.key, event.press);
        if (event.press) {
            pressDeliveredAtPoll_[event.pressIndex] = poll_;
            if (event.key == kEscapeKey) escapePressed_ = true;
        }
        ++next_;
    }
}

} // namespace gm
