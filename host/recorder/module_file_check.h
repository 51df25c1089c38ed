// A look at the video recording module's file before it is loaded. Loading maps the file's
// segments into memory, and a segment that lies past the end of a cut-short file is a bus error
// when first touched, not an error the loader reports; so the ELF headers are read first and
// every part they point at must lie within the file.
#pragma once

#include <filesystem>
#include <string>

#include "host/recorder/record_error.h"

namespace gm {

// The module is there but cannot be loaded as it is.
struct RecorderModuleDamaged : RecordError {
    using RecordError::RecordError;
};

// What is wrong with the module file as a shared object of this machine, or empty when nothing
// is (or there is no such file: loading it says that).
std::string moduleFileProblem(const std::filesystem::path& module);

// Throws RecorderModuleDamaged, one line naming the file and the reason, when there is a problem.
void checkModuleFile(const std::filesystem::path& module);

} // namespace gm
