/*
 * Records the first stop signal for the program to poll, and on a second one deletes the
 * registered scratch files and exits. The slot states are atomics because the handler can
 * interrupt holdScratchFile() at any point.
 */
#include "host/common/stop_signals.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace gm {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t received = 0;

// Fixed slots, so the handler needs no allocation and no lock: a slot is claimed, its path
// written, and only then marked as holding a file.
constexpr size_t kScratchSlots = 64;
constexpr size_t kScratchPathBytes = 4096;
enum SlotState : int { kFree, kClaimed, kHolding };
std::array<std::array<char, kScratchPathBytes>, kScratchSlots> scratchPaths{};
std::array<std::atomic<int>, kScratchSlots> scratchState{};

extern "C" void onStopSignal(int signal) {
    if (received == 0) {
        received = signal;
        return;
    }
    // Only async-signal-safe calls are allowed here, hence unlink and _exit. The exit status
    // follows the shell convention: 130 for SIGINT, which is signal 2.
    for (size_t i = 0; i < kScratchSlots; ++i)
        if (scratchState[i].load() == kHolding) unlink(scratchPaths[i].data());
    _exit(128 + signal);
}

} // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

int stopSignal() { return received; }

const char* stopSignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

int holdScratchFile(const std::string& path) {
    // Leaves room for the terminating null that the copy below includes.
    if (path.size() >= kScratchPathBytes) return -1;
    for (size_t i = 0; i < kScratchSlots; ++i) {
        // Reset for each slot, since a failed exchange overwrites it with the state found.
        int expected = kFree;
        if (!scratchState[i].compare_exchange_strong(expected, kClaimed)) continue;
        std::memcpy(scratchPaths[i].data(), path.c_str(), path.size() + 1);
        scratchState[i].store(kHolding);
        return static_cast<int>(i);
    }
    return -1;
}

void releaseScratchFile(int slot) {
    // Accepts the -1 of a failed hold, so callers need not check. Releasing does not delete the
    // file.
    if (slot < 0) return;
    scratchState[static_cast<size_t>(slot)].store(kFree);
}

} // namespace gm
