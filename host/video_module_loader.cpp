/*
 * Looks up the module's factory function when the first recorder is asked for and keeps the
 * pointer for later calls. When the library or its symbol cannot be found, the caller gets an
 * exception carrying the reason.
 */
#include "host/video_module_loader.h"

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/video/video_module.h"

namespace gm {

namespace {

MakeVideoRecorder loadModule() {
    // Set only after both lookups succeed, so a call after a failed one tries again. The library
    // stays open, which keeps this pointer valid.
    static MakeVideoRecorder make = nullptr;
    if (make != nullptr) return make;
    // Next to the program first, then wherever the loader looks.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    void* module = nullptr;
    // RTLD_NOW binds the functions here, so an unresolved one fails at load, not in the middle of
    // a recording.
    if (!error) module = dlopen((self.parent_path() / kVideoModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) module = dlopen(kVideoModuleFile, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        throw VideoModuleMissing(std::string("video recording is not available (") +
                                 (why != nullptr ? why : kVideoModuleFile) + ")");
    }
    make = reinterpret_cast<MakeVideoRecorder>(dlsym(module, kMakeVideoRecorderSymbol));
    if (make == nullptr)
        throw VideoModuleMissing(std::string("video recording is not available (") + kVideoModuleFile +
                                 " has no " + kMakeVideoRecorderSymbol + ")");
    return make;
}

} // namespace

std::unique_ptr<VideoSink> openVideoRecorder(const RecordSettings& settings) {
    return std::unique_ptr<VideoSink>(loadModule()(settings));
}

} // namespace gm
