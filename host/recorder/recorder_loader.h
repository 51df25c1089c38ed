// Opens a video recorder from the recording module that sits beside the program. The module is
// looked for in the program's own folder, or in the working folder when the program's path
// cannot be read from /proc; never on the library path.
#pragma once

#include <memory>

#include "host/outputs/output.h"
#include "host/recorder/record_error.h"
#include "host/recorder/record_settings.h"

namespace gm {

// The recording module is not beside the program (not built, or the program was copied alone).
struct RecorderModuleMissing : RecordError {
    using RecordError::RecordError;
};

// Throws RecorderModuleMissing when the module cannot be loaded, RecordError when the recorder
// cannot start (for example, the file cannot be written).
std::unique_ptr<Output> openVideoRecorder(const RecordSettings& settings);

} // namespace gm
