// Fuzzes the check of the video recording module's file: the bytes written to a file, then
// looked at as the loader looks at the module before loading it.
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "host/recorder/module_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/gm_fuzz_module." + std::to_string(getpid()) + ".so";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)gm::moduleFileProblem(path);
    try {
        gm::checkModuleFile(path);
    } catch (const gm::RecorderModuleDamaged&) {
    }
    return 0;
}
