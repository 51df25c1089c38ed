// Opens a video recorder from the recording module. The module is looked for only relative to
// the program's real path (/proc/self/exe): beside it, as in the build folder, or in the
// installed tree's lib/gravel-moon/ next to bin/; never on the library path or in the working
// folder.
#pragma once

#include <memory>

#include "host/outputs/output.h"
#include "host/recorder/record_error.h"
#include "host/recorder/record_settings.h"

namespace gm {

// The recording module is in neither place (not built, not installed, or the program was copied
// alone), or does not load.
struct RecorderModuleMissing : RecordError {
    using RecordError::RecordError;
};

// Throws RecorderModuleMissing when the module cannot be loaded, RecordError when the recorder
// cannot start (for example, the file cannot be written).
std::unique_ptr<Output> openVideoRecorder(const RecordSettings& settings);

} // namespace gm
