// Fuzzes the key list: the --keys text, and the same bytes read as a file by --keys @FILE.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "host/common/show_seconds.h"
#include "host/control/key_schedule.h"

namespace {

// What every list read must hold to: each press before or at its release, within the latest
// show time.
void checkPresses(const std::vector<gm::KeyPress>& presses) {
    for (const gm::KeyPress& p : presses)
        if (p.pressAt < 0 || p.releaseAt < p.pressAt || p.releaseAt > gm::showTicks(gm::kLatestShowSeconds))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        checkPresses(gm::parseKeyList(text));
    } catch (const gm::KeyListError&) {
    }
    static const std::string path = "/tmp/gm_fuzz_key_list." + std::to_string(getpid());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    try {
        checkPresses(gm::readKeyListFile(path));
    } catch (const gm::KeyListError&) {
    }
    return 0;
}
