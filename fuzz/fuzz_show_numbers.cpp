// Fuzzes the command line's numbers and sizes: show times (--until, --from, key times), pixel
// sizes (--window-size, --record-size) and every option of the table that takes a value, each
// through its own parser. The first byte picks the option; the rest is its value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/option_table.h"
#include "host/common/pixel_size.h"
#include "host/common/show_seconds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);

    if (const std::optional<double> seconds = gm::readShowSeconds(value)) {
        if (std::isnan(*seconds) || *seconds < 0) std::abort();
        if (gm::showTicks(*seconds) < 0) std::abort();
    }
    if (const std::optional<gm::PixelSize> pixels = gm::parsePixelSize(value))
        if (pixels->width <= 0 || pixels->height <= 0) std::abort();

    // The options with a value; a key list from a file is the key list fuzzer's.
    std::vector<const gm::OptionSpec*> valued;
    for (const gm::OptionSpec& spec : gm::optionTable())
        if (spec.placeholder != nullptr) valued.push_back(&spec);
    const gm::OptionSpec& spec = *valued[data[0] % valued.size()];
    if (std::string_view(spec.name) == "--keys" && value.starts_with('@')) return 0;
    gm::Request request;
    try {
        spec.read(value, request);
        if (request.options.until && *request.options.until < 0) std::abort();
        if (request.options.from < 0) std::abort();
    } catch (const gm::UsageError&) {
    }
    return 0;
}
