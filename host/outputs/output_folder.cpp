/*
 * Makes the folder if it is missing and keeps it registered through slot_ from before its creation
 * until it is kept or released.
 */
#include "host/outputs/output_folder.h"

#include <filesystem>
#include <system_error>

#include "host/common/stop_signals.h"
#include "host/outputs/output_error.h"

namespace gm {

namespace fs = std::filesystem;

OutputFolder::OutputFolder(const std::string& path, const std::string& what) : path_(path) {
    std::error_code error;
    if (fs::exists(path, error) && !fs::is_directory(path, error))
        throw OutputError("cannot write " + what + " into " + path + ": it is not a folder");
    // Asked before create_directories, after which a new folder could not be told from an older
    // one.
    made_ = !fs::exists(path, error);
    // Held before it exists, so that a second stop signal at any moment leaves no folder behind.
    if (made_) slot_ = holdMadeFolder(path);
    fs::create_directories(path, error);
    if (error) {
        releaseMadeFolder(slot_);
        throw OutputError("cannot create the " + what + " folder " + path + ": " + error.message());
    }
}

OutputFolder::~OutputFolder() {
    if (kept_) return;
    if (made_) {
        // If is_empty fails it returns false, so the folder stays; the error code keeps the
        // destructor from throwing.
        std::error_code ignored;
        if (fs::is_empty(path_, ignored)) fs::remove(path_, ignored);
    }
    releaseMadeFolder(slot_);
}

void OutputFolder::keep() {
    kept_ = true;
    keepMadeFolder(slot_);
}

} // namespace gm
