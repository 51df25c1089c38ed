#include "host/recorder/recorder_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/recorder/module_file_check.h"
#include "host/recorder/recorder_module_abi.h"

namespace gm {

namespace {

// The installed module folder relative to the installed program's folder ("../lib/gravel-moon"),
// set by the build from the install layout.
constexpr const char* kInstalledModuleFolder = GM_MODULE_FOLDER_FROM_PROGRAM;

// Where the module may be, from the program's real path: beside it (the build folder), then in
// the installed tree's module folder. Nothing else is searched, so no outside setting can make
// the program load other code.
std::vector<std::filesystem::path> modulePlaces() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !program.is_absolute()) return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder / kRecorderModuleFile,
            (folder / kInstalledModuleFolder / kRecorderModuleFile).lexically_normal()};
}

} // namespace

std::unique_ptr<Output> openVideoRecorder(const RecordSettings& settings) {
    const std::vector<std::filesystem::path> places = modulePlaces();
    if (places.empty())
        throw RecorderModuleMissing("cannot load the video recording module: the program's own path "
                                    "cannot be read from /proc/self/exe");
    std::filesystem::path module;
    for (const std::filesystem::path& place : places) {
        std::error_code ec;
        if (std::filesystem::exists(place, ec)) {
            module = place;
            break;
        }
    }
    if (module.empty())
        throw RecorderModuleMissing("cannot load the video recording module: neither " + places[0].string() +
                                    " nor " + places[1].string() +
                                    " exists; install the recording module (or rebuild the program)");
    checkModuleFile(module); // a cut-short file would be a bus error once loaded
    // Kept loaded for the rest of the run: the recorder's code lives in it.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw RecorderModuleMissing("cannot load the video recording module " + module.string() + ": " +
                                    (reason != nullptr ? reason : "unknown error"));
    }
    auto open = reinterpret_cast<OpenVideoRecorderFunction>(dlsym(handle, kRecorderFactoryName));
    if (open == nullptr)
        throw RecorderModuleMissing(module.string() + " is not this program's recording module; rebuild");
    std::string error;
    Output* recorder = open(&settings, &error);
    if (recorder == nullptr) throw RecordError(error);
    return std::unique_ptr<Output>(recorder);
}

} // namespace gm
