// What the program and its video recording module agree on: one factory function by name.
// Both are built from the same sources in one build, so the classes match exactly.
#pragma once

#include <string>

#include "host/recorder/record_settings.h"

#include "host/outputs/output.h"
#include "host/recorder/record_error.h"

inline constexpr const char* kRecorderModuleFile = "gravel-moon-record.so";
inline constexpr const char* kRecorderFactoryName = "gmOpenVideoRecorder";

// Returns a new recorder, or nullptr with the reason in *error.
extern "C" {
using OpenVideoRecorderFunction = gm::Output* (*)(const gm::RecordSettings*, std::string*);
}
