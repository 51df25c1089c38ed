// A file written under a temporary name beside its target and renamed over the target only when
// it is whole, so that a run that fails or is interrupted leaves the old file as it was and never
// a cut-off one. Missing folders on the way are created, as for the frames folder. While a run
// holds its outputs' names (host/common/stop_signals.h), a whole file waits under its temporary
// name until the run commits them all.
//
// A target that exists and is not a regular file is written in place: a device that can seek
// (/dev/null, say) is taken as it is; a pipe, socket or terminal is refused at once, because
// every format written here completes its start (sizes, index) when the run ends.
#pragma once

#include <filesystem>
#include <string>

namespace gm {

class StagedFile {
  public:
    // Creates the temporary file; throws OutputError naming the target and the reason.
    explicit StagedFile(std::string target);
    // Removes the temporary file unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::string& target() const { return target_; }
    // Where the data goes until commit: the temporary file, or the target written in place.
    const std::string& writePath() const { return writePath_; }
    // The temporary file's descriptor, open for writing (owned by the caller once taken).
    int takeDescriptor();
    // The data is whole: the temporary file replaces the target, or, while the run holds its
    // outputs' names, waits to replace it when the run commits them. Throws OutputError.
    void commit();
    // The same, at once in any case (one of many files whose output puts back what it replaced).
    void commitNow();
    // The data is not wanted: the temporary file goes (also one that waits), the target stays as
    // it was.
    void discard();

  private:
    void createHidden(const std::filesystem::path& prefix);
    void replaceTarget(bool mayWait);

    std::string target_;
    std::string writePath_;
    int descriptor_ = -1;
    int scratchSlot_ = -1; // for removal if the program is ended at once
    bool inPlace_ = false;
    bool done_ = false;
    bool waiting_ = false; // whole, waiting for the run to commit its outputs
};

// The reason `target` cannot be an output file, or empty when it can: a folder, a pipe, a
// terminal. Checked before a run starts, so that nothing is computed for an output that fails.
std::string outputTargetProblem(const std::string& target);

} // namespace gm
