// What a run sees of a video recorder: a sink for both the frames and the sound. The recorder
// itself lives in the recording module; the program holds it through this type only.
#pragma once

#include "host/outputs/output_error.h"
#include "host/outputs/output_sinks.h"

namespace gm {

// The video cannot be written (the file cannot be created, the disk is full, an encoder is
// missing); the message says which and names the file.
struct RecordError : OutputError {
    using OutputError::OutputError;
};

class RecordingSink : public FrameSink, public AudioSink {};

} // namespace gm
