#include "host/recorder/recorder_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "host/recorder/recorder_module_abi.h"

namespace gm {

namespace {

std::filesystem::path moduleBesideProgram() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(".") : program.parent_path()) / kRecorderModuleFile;
}

} // namespace

std::unique_ptr<Output> openVideoRecorder(const RecordSettings& settings) {
    const std::filesystem::path module = moduleBesideProgram();
    // Kept loaded for the rest of the run: the recorder's code lives in it.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw RecorderModuleMissing("cannot load the video recording module " + module.string() +
                                    "; rebuild the program to make it");
    auto open = reinterpret_cast<OpenVideoRecorderFunction>(dlsym(handle, kRecorderFactoryName));
    if (open == nullptr)
        throw RecorderModuleMissing(module.string() + " is not this program's recording module; rebuild");
    std::string error;
    Output* recorder = open(&settings, &error);
    if (recorder == nullptr) throw RecordError(error);
    return std::unique_ptr<Output>(recorder);
}

} // namespace gm
