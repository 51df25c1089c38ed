/*
 * Turns key-list text into timed presses and hands them to the keyboard as the run reaches their
 * times. A file is first reduced to one comma-separated list, so both sources go through
 * parseKeyList(), which cuts at the commas and has parseEntry() read each piece; a malformed piece
 * ends the parse with a KeyListError. KeySchedule splits each press into a press and a release
 * event, merges them with the kept events by time, and deliverDue() walks the result once from
 * front to back.
 */
#include "host/control/key_schedule.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/common/show_seconds.h"

namespace gm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

[[noreturn]] void fail(std::string_view entry, std::string_view why) {
    throw KeyListError("--keys: '" + std::string(entry) + "': " + std::string(why));
}

bool readSeconds(std::string_view text, double& seconds) {
    const std::optional<double> read = readShowSeconds(text);
    if (read) seconds = *read;
    return read.has_value();
}

// The '+' before the hold: the first one that is not an exponent's sign ("1e+1").
size_t holdSign(std::string_view when) {
    // In "1e+1+3" the '+' at 2 follows an 'e' and is passed over, so the one at 4 splits it into
    // "1e+1" and "3". Testing i == 0 first keeps when[i - 1] inside the text.
    for (size_t i = 0; i < when.size(); ++i)
        if (when[i] == '+' && (i == 0 || (when[i - 1] != 'e' && when[i - 1] != 'E'))) return i;
    return std::string_view::npos;
}

KeyPress parseEntry(std::string_view entry) {
    const size_t at = entry.find('@');
    if (at == std::string_view::npos) fail(entry, "expected NAME@SECONDS, e.g. space@12.5");
    const std::string_view name = entry.substr(0, at);
    std::string_view when = entry.substr(at + 1);
    std::string_view hold;
    const size_t plus = holdSign(when);
    // Kept apart from the hold's text, so that "space@12+" has its empty hold checked as a number
    // instead of quietly getting the default tap.
    const bool hasHold = plus != std::string_view::npos;
    if (hasHold) {
        hold = when.substr(plus + 1);
        when = when.substr(0, plus);
    }
    if (name.empty()) fail(entry, "no key name before '@'");
    const std::optional<ScanCode> key = scanCodeNamed(name);
    if (!key) fail(entry, "unknown key '" + std::string(name) + "'");
    double pressSeconds = 0;
    if (!readSeconds(when, pressSeconds))
        fail(entry, "the time must be a number of seconds >= 0, e.g. space@12.5");
    double holdSeconds = kTapSeconds;
    if (hasHold && (!readSeconds(hold, holdSeconds) || holdSeconds <= 0))
        fail(entry, "the hold must be a number of seconds > 0, e.g. space@12.5+3");
    return KeyPress{*key, showTicks(pressSeconds), showTicks(pressSeconds + holdSeconds)};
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
        // Two commas in a row or a comma at the very end come out here as an empty entry and are
        // refused.
        if (entry.empty()) throw KeyListError("--keys: empty entry in '" + std::string(list) + "'");
        presses.push_back(parseEntry(entry));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return presses;
}

std::vector<KeyPress> readKeyListFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw KeyListError("--keys: cannot read '" + path + "': " + std::strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) throw KeyListError("--keys: cannot read '" + path + "': " + std::strerror(errno));
    // Lines may end in comments; a line break separates entries as a comma does.
    std::string list;
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
        const std::string_view entries = trimmed(std::string_view(line).substr(0, line.find('#')));
        if (entries.empty()) continue;
        // A line may already end in a comma: "space@1," followed by "x@2" must give "space@1,x@2",
        // since a second comma would make an empty entry.
        if (!list.empty() && list.back() != ',') list += ',';
        list += entries;
    }
    if (list.empty()) throw KeyListError("--keys: '" + path + "' holds no key events");
    try {
        return parseKeyList(list);
    } catch (const KeyListError& error) {
        // The messages of parseKeyList() begin with "--keys", six characters, so the file's name
        // lands before the colon: "--keys in 'FILE': ...".
        throw KeyListError(std::string(error.what()).insert(6, " in '" + path + "'"));
    }
}

KeySchedule::KeySchedule(const std::vector<KeyPress>& presses, const std::vector<KeyEvent>& events) {
    for (size_t i = 0; i < presses.size(); ++i) {
        events_.push_back(KeyEvent{presses[i].pressAt, presses[i].key, true});
        events_.push_back(KeyEvent{presses[i].releaseAt, presses[i].key, false});
    }
    events_.insert(events_.end(), events.begin(), events.end());
    // Must be stable: events with equal times keep the order they were added in, which puts the
    // list before the kept events, and a press before its own release even if both fall on the
    // same tick.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.at < b.at; });
}

void KeySchedule::deliverDue(Ticks now, KeyboardController& keyboard, KeyLog* log) {
    while (next_ < events_.size() && events_[next_].at <= now) {
        const KeyEvent& event = events_[next_];
        sendKey(keyboard, event.key, event.pressed);
        // Notes the time of delivery, not the event's due time, because the log is kept in edges
        // at which the keyboard got its keys.
        if (log != nullptr) log->note(now, event.key, event.pressed);
        if (event.pressed && event.key == kEscapeKey) escapePressed_ = true;
        ++next_;
    }
}

} // namespace gm
