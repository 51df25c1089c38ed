// Ctrl+C, SIGTERM and SIGHUP stop the show at its next retrace edge, the way Esc does, so that
// every output is finished as a shorter whole file. The handler only records the signal; a
// second one ends the program at once, with no output written: it removes the temporary files of
// the outputs, undoes what outputs did in place (the frames folder's files), removes the folders
// made for them, says on stderr what was kept, and exits with 128 + the signal.
//
// So that "no output written" holds at any moment, a headless run holds its outputs' names
// (holdCommits): a staged file that is whole waits under its temporary name, and every one takes
// its target's name together in commitWholeFiles, once the run is over. From there on a stop
// signal changes nothing: the run has written its outputs. Everything the handler reads is in
// fixed slots, claimed and filled before they are marked as held, so it needs no allocation and
// no lock; it may run on any thread, and outputs with threads of their own keep the stop signals
// away from them (StopSignalsBlocked) so that it never runs on one it waits for.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace gm {

void installStopSignals();
// The first stop signal received, or 0.
int stopSignal();
// "SIGINT", "SIGTERM" or "SIGHUP".
const char* stopSignalName(int signal);

// A temporary file to remove if the program is ended at once; the slot to release, or -1 when
// every slot is taken (the file is then left behind in that case only).
int holdScratchFile(const std::string& path);
void releaseScratchFile(int slot);

// From now until commitWholeFiles (or dropHeldCommits), whole files wait for it; `outputs` names
// the run's outputs for the line a second signal prints ("show.wav, stems and frames").
void holdCommits(const std::string& outputs);
bool commitsHeld();
// The temporary file in `slot` is whole: true when it now waits to take the name `target` in
// commitWholeFiles, false when it is to take it at once (commits are not held, or no slot).
bool wholeScratchFile(int slot, const std::string& target);
// A whole file that waits at `path`, not wanted after all: removed.
void dropWholeFile(int slot, const std::string& path);
// The run is over: from here a stop signal changes nothing (a second one that came before and is
// ending the program at once is let finish, and this never returns). Every whole file takes its
// target's name and every output's own step runs (undoSteps' commit); gives why any could not.
std::vector<std::string> commitWholeFiles();
// The run did not come to write its outputs: the files that wait are removed and the outputs'
// steps undone, as a second signal would; commits are no longer held.
void dropHeldCommits();

// A folder made for an output, removed by a second signal if it is then empty; kept once its
// output is whole (while commits are held, kept in commitWholeFiles); released by its owner.
int holdMadeFolder(const std::string& path);
void keepMadeFolder(int slot);
void releaseMadeFolder(int slot);

// An output's own steps at the end of the run: `undo` (it must be async-signal-safe; it may run
// in the handler, on any thread but those that block the stop signals) puts back what the output
// did in place, `commit` makes it final in commitWholeFiles. Either releases the slot.
using OutputStep = void (*)(void* output);
int holdOutputSteps(OutputStep undo, OutputStep commit, void* output);
void releaseOutputSteps(int slot);

// Blocks the stop signals in the calling thread while it lives; threads started meanwhile keep
// them blocked.
class StopSignalsBlocked {
  public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

  private:
    sigset_t previous_{};
};

} // namespace gm
