// The failure of a video recording: the file cannot be created, the disk is full, an encoder is
// missing; the message says which and names the file.
#pragma once

#include "host/outputs/output_error.h"

namespace gm {

struct RecordError : OutputError {
    using OutputError::OutputError;
};

} // namespace gm
