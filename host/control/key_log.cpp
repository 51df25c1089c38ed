/*
 * Collects a run's key events in memory, renders them as key-list text, and puts such text on disk
 * by way of a temporary file. Both public list methods choose the events and the time at which
 * held keys are let go, then leave the formatting to listOf(). The file class works apart from the
 * log: its constructor creates the temporary file, save() fills it and renames it over the target,
 * and the destructor removes what did not get that far.
 */
#include "host/control/key_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace gm {

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1'000'000;

// The latest whole microsecond at or before `t`.
int64_t floorMicroseconds(Ticks t) { return t * kMicrosecondsPerSecond / kCrystalHz; }

// "12.5", "0.000014", "3": seconds from microseconds, without trailing zeros.
std::string secondsText(int64_t microseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld",
                  static_cast<long long>(microseconds / kMicrosecondsPerSecond),
                  static_cast<long long>(microseconds % kMicrosecondsPerSecond));
    // The point stops the loop before it can eat zeros of the whole part: 10000000 gives
    // "10.000000", then "10.", then "10".
    std::string s(text);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

[[noreturn]] void fail(const std::string& path, const char* why) {
    throw KeyLogError("--save-keys: cannot write '" + path + "': " + why);
}

} // namespace

void KeyLog::note(Ticks edge, ScanCode key, bool pressed) { events_.push_back(KeyEvent{edge, key, pressed}); }

std::string KeyLog::keyList() const {
    std::vector<KeyEvent> events = events_;
    bool escaped = false;
    for (const KeyEvent& event : events) escaped = escaped || (event.pressed && event.key == kEscapeKey);
    if (!escaped) events.push_back(KeyEvent{lastFrame_, kEscapeKey, true});
    return listOf(events, floorMicroseconds(lastFrame_) + kMicrosecondsPerSecond) + "\n";
}

std::string KeyLog::keyListBefore(Ticks t) const {
    std::vector<KeyEvent> events;
    for (const KeyEvent& event : events_)
        if (event.at < t) events.push_back(event);
    return listOf(events, floorMicroseconds(t));
}

std::string KeyLog::listOf(const std::vector<KeyEvent>& events, int64_t releaseHeldAt) {
    // Each event's time: a microsecond apart within its edge, the last of them at the edge.
    std::vector<int64_t> times(events.size());
    // Only neighbours with equal times are grouped, so the events must stand in edge order. Three
    // events at 500000 get 499998, 499999 and 500000.
    for (size_t first = 0; first < events.size();) {
        size_t last = first;
        while (last + 1 < events.size() && events[last + 1].at == events[first].at) ++last;
        const int64_t edgeTime = floorMicroseconds(events[first].at);
        for (size_t i = first; i <= last; ++i) times[i] = edgeTime - static_cast<int64_t>(last - i);
        first = last + 1;
    }

    std::string list;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!events[i].pressed) continue;
        const std::optional<std::string_view> name = scanCodeName(events[i].key);
        if (!name) continue;
        // The first later release of the same key ends the hold, so a press repeated before that
        // release ends there too.
        int64_t release = releaseHeldAt;
        for (size_t j = i + 1; j < events.size(); ++j)
            if (!events[j].pressed && events[j].key == events[i].key) {
                release = times[j];
                break;
            }
        if (!list.empty()) list += ",\n";
        list += std::string(*name) + "@" + secondsText(times[i]) + "+" + secondsText(release - times[i]);
    }
    return list;
}

KeyListFile::KeyListFile(const std::string& path) : path_(path) {
    const std::filesystem::path target(path);
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) fail(path, "it is a folder");
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) fail(path, std::strerror(errno));
    // mkstemp() has filled in the X's in place, so this is the real name. It lies beside the
    // target because rename() cannot cross file systems.
    temporary_ = pattern;
}

KeyListFile::~KeyListFile() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void KeyListFile::save(const std::string& list) {
    for (size_t done = 0; done < list.size();) {
        const ssize_t wrote = write(fd_, list.data() + done, list.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) fail(path_, std::strerror(wrote < 0 ? errno : ENOSPC));
        done += static_cast<size_t>(wrote);
    }
    // The file's permissions as a new file would have them, not mkstemp's private ones.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so it goes straight back; with 022 the file gets
    // 0644.
    umask(mask);
    (void)fchmod(fd_, 0666 & ~mask);
    // close() may report a late write error. Its errno is kept, and fd_ is cleared before failing
    // so that the destructor does not close it again.
    const int closed = close(fd_);
    const int why = errno;
    fd_ = -1;
    if (closed != 0) fail(path_, std::strerror(why));
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail(path_, std::strerror(errno));
    // An empty name tells the destructor that there is nothing left to unlink.
    temporary_.clear();
}

} // namespace gm
