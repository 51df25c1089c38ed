/*
 * Lets a run be stopped by a signal without leaving half-made outputs. Outputs register their
 * temporary files, folders and undo or commit steps in fixed tables of slots, and atomic states
 * tell the signal handler which slots it may act on. A run calls holdCommits first, marks files
 * whole as they are finished, and ends with commitWholeFiles or dropHeldCommits. The shared phase
 * decides whether the handler or the commit gets to deal with the outputs.
 */
#include "host/common/stop_signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace gm {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> received{0};

// Whether a second signal may still end the program at once: while the run goes (Running), not
// once its outputs are being written (Committing), and only once (Ending).
enum Phase : int { kRunning, kCommitting, kEnding };
std::atomic<int> phase{kRunning};
std::atomic<bool> held{false};

// Fixed slots, so the handler needs no allocation and no lock: a slot is claimed, its contents
// written, and only then marked as held.
enum SlotState : int { kFree, kClaimed, kHolding, kWhole };
constexpr size_t kPathBytes = 4096;
using Path = std::array<char, kPathBytes>;

constexpr size_t kScratchSlots = 64;
std::array<Path, kScratchSlots> scratchPaths{};
// A slot goes from kFree through kClaimed to kHolding while its file is being written, and to
// kWhole once the file only waits for its name. The handler passes over kClaimed, whose path may
// be half copied.
std::array<std::atomic<int>, kScratchSlots> scratchState{};
// The targets of whole files that wait, read only outside the handler.
std::mutex targetsMutex;
std::array<std::string, kScratchSlots> targets;

constexpr size_t kFolderSlots = 16;
std::array<Path, kFolderSlots> folderPaths{};
std::array<std::atomic<int>, kFolderSlots> folderState{};

struct Steps {
    OutputStep undo = nullptr;
    OutputStep commit = nullptr;
    void* output = nullptr;
};
constexpr size_t kStepSlots = 8;
std::array<Steps, kStepSlots> steps{};
std::array<std::atomic<int>, kStepSlots> stepState{};

// What a second signal says was kept, after "... with no output written".
Path keptNote{};
std::atomic<bool> haveKeptNote{false};

// The exchange lets only one thread take a given free slot; -1 means that none was free.
template <size_t N> int claim(std::array<std::atomic<int>, N>& states) {
    for (size_t i = 0; i < N; ++i) {
        int expected = kFree;
        if (states[i].compare_exchange_strong(expected, kClaimed)) return static_cast<int>(i);
    }
    return -1;
}

bool copyPath(Path& into, const std::string& path) {
    if (path.size() >= kPathBytes) return false;
    std::memcpy(into.data(), path.c_str(), path.size() + 1);
    return true;
}

void say(const char* text) {
    for (size_t left = std::strlen(text); left > 0;) {
        const ssize_t wrote = write(STDERR_FILENO, text, left);
        if (wrote <= 0) return;
        text += wrote;
        left -= static_cast<size_t>(wrote);
    }
}

// Every output's steps undone, the temporary files removed (`whole`: only those that wait), and
// the folders made for them removed when empty. Async-signal-safe.
void undoOutputs(bool whole) {
    // The steps go first and the folders last, since rmdir removes a folder only when it is empty.
    for (size_t i = 0; i < kStepSlots; ++i)
        if (stepState[i].load() == kHolding) steps[i].undo(steps[i].output);
    for (size_t i = 0; i < kScratchSlots; ++i) {
        const int state = scratchState[i].load();
        if (state == kWhole || (!whole && state == kHolding)) unlink(scratchPaths[i].data());
        if (state == kWhole) scratchState[i].store(kFree);
    }
    // Backwards, so that a folder made inside an earlier one, and held in a later slot, goes
    // before its parent.
    for (size_t i = kFolderSlots; i-- > 0;) {
        const int state = folderState[i].load();
        if (state == kWhole || (!whole && state == kHolding)) rmdir(folderPaths[i].data());
        if (state == kWhole) folderState[i].store(kFree);
    }
}

extern "C" void onStopSignal(int signal) {
    // The interrupted code may be about to read errno, so each return puts it back.
    const int saved = errno;
    int none = 0;
    if (received.compare_exchange_strong(none, signal)) {
        errno = saved;
        return;
    }
    // Either this handler or commitWholeFiles moves phase away from kRunning, and the other sees
    // that it lost, so the two do not remove and rename the same files.
    int running = kRunning;
    if (!phase.compare_exchange_strong(running, kEnding)) {
        errno = saved; // the outputs are being written, or another signal is ending the program
        return;
    }
    undoOutputs(false);
    say("gravel-moon: a second ");
    say(stopSignalName(signal));
    say(" ended the program at once, with no output written");
    if (haveKeptNote.load()) say(keptNote.data());
    say("\n");
    // _exit runs no destructors or atexit handlers, which could wait on something the interrupted
    // code holds. SIGINT, signal 2, gives status 130.
    _exit(128 + signal);
}

} // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

int stopSignal() { return received.load(); }

const char* stopSignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

int holdScratchFile(const std::string& path) {
    const int slot = claim(scratchState);
    if (slot < 0) return -1;
    if (!copyPath(scratchPaths[static_cast<size_t>(slot)], path)) {
        scratchState[static_cast<size_t>(slot)].store(kFree);
        return -1;
    }
    scratchState[static_cast<size_t>(slot)].store(kHolding);
    return slot;
}

void releaseScratchFile(int slot) {
    if (slot < 0) return;
    scratchState[static_cast<size_t>(slot)].store(kFree);
}

void holdCommits(const std::string& outputs) {
    // Cleared before the note is rewritten, so that a signal arriving meanwhile does not print it
    // half changed. A note too long for its buffer is left out.
    haveKeptNote.store(false);
    if (!outputs.empty() && copyPath(keptNote, "; " + outputs)) haveKeptNote.store(true);
    phase.store(kRunning);
    held.store(true);
}

bool commitsHeld() { return held.load(); }

bool wholeScratchFile(int slot, const std::string& target) {
    if (slot < 0 || !held.load()) return false;
    {
        const std::lock_guard lock(targetsMutex);
        targets[static_cast<size_t>(slot)] = target;
    }
    // Set after the target is stored, because commitWholeFiles takes the target of any slot it
    // finds in kWhole.
    scratchState[static_cast<size_t>(slot)].store(kWhole);
    return true;
}

void dropWholeFile(int slot, const std::string& path) {
    if (slot < 0) return;
    const auto i = static_cast<size_t>(slot);
    // Only while it still waits: once committed, the slot may hold another file.
    if (scratchState[i].load() != kWhole || path != scratchPaths[i].data()) return;
    unlink(scratchPaths[i].data());
    scratchState[i].store(kFree);
}

std::vector<std::string> commitWholeFiles() {
    int running = kRunning;
    // The handler is at work on another thread and will end the process, so nothing may be renamed
    // here. pause returns after a handled signal, hence the loop. Otherwise phase stays at
    // kCommitting until the next holdCommits.
    if (!phase.compare_exchange_strong(running, kCommitting) && running == kEnding)
        for (;;) pause(); // a second signal is ending the program
    std::vector<std::string> failures;
    for (size_t i = 0; i < kScratchSlots; ++i) {
        if (scratchState[i].load() != kWhole) continue;
        std::string target;
        {
            const std::lock_guard lock(targetsMutex);
            target = std::move(targets[i]);
        }
        // An existing target is replaced in one step. A failed rename costs only its own file: the
        // reason is kept, the temporary file removed, and the remaining slots are still handled.
        if (std::rename(scratchPaths[i].data(), target.c_str()) != 0) {
            failures.push_back("cannot write " + target + ": " + std::strerror(errno));
            unlink(scratchPaths[i].data());
        }
        scratchState[i].store(kFree);
    }
    for (size_t i = 0; i < kStepSlots; ++i)
        if (stepState[i].load() == kHolding) steps[i].commit(steps[i].output);
    for (std::atomic<int>& state : folderState)
        if (state.load() == kWhole) state.store(kFree);
    held.store(false);
    return failures;
}

void dropHeldCommits() {
    // Files and folders still in kHolding are left to their owners; only those in kWhole are
    // removed and their slots freed.
    undoOutputs(true);
    held.store(false);
}

int holdMadeFolder(const std::string& path) {
    const int slot = claim(folderState);
    if (slot < 0) return -1;
    if (!copyPath(folderPaths[static_cast<size_t>(slot)], path)) {
        folderState[static_cast<size_t>(slot)].store(kFree);
        return -1;
    }
    folderState[static_cast<size_t>(slot)].store(kHolding);
    return slot;
}

void keepMadeFolder(int slot) {
    if (slot < 0) return;
    // While commits are held the run may still be dropped and the folder with it, so the slot
    // stays in use; otherwise the folder is final and the slot is freed.
    folderState[static_cast<size_t>(slot)].store(held.load() ? kWhole : kFree);
}

void releaseMadeFolder(int slot) {
    if (slot < 0) return;
    folderState[static_cast<size_t>(slot)].store(kFree);
}

int holdOutputSteps(OutputStep undo, OutputStep commit, void* output) {
    const int slot = claim(stepState);
    if (slot < 0) return -1;
    steps[static_cast<size_t>(slot)] = Steps{undo, commit, output};
    stepState[static_cast<size_t>(slot)].store(kHolding);
    return slot;
}

void releaseOutputSteps(int slot) {
    if (slot < 0) return;
    stepState[static_cast<size_t>(slot)].store(kFree);
}

StopSignalsBlocked::StopSignalsBlocked() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : kStopSignals) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &previous_);
}

// Puts the former mask back instead of unblocking the signals, so nested uses work. It must run on
// the thread that ran the constructor, as the mask belongs to a thread.
StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

} // namespace gm
