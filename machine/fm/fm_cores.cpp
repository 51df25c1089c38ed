/*
 * Maps core names to chips and back: names match exactly, case included, and an unknown one gives
 * nullopt, while any core value but Dosbox counts as Nuked.
 */
#include "machine/fm/fm_cores.h"

#include "machine/fm/dosbox_fm_chip.h"
#include "machine/fm/nuked_fm_chip.h"

namespace gm {

std::optional<FmCore> fmCoreNamed(std::string_view name) {
    if (name == "nuked") return FmCore::Nuked;
    if (name == "dosbox") return FmCore::Dosbox;
    return std::nullopt;
}

std::string_view fmCoreName(FmCore core) { return core == FmCore::Dosbox ? "dosbox" : "nuked"; }

std::unique_ptr<FmChip> makeFmChip(FmCore core) {
    if (core == FmCore::Dosbox) return std::make_unique<DosboxFmChip>();
    return std::make_unique<NukedFmChip>();
}

} // namespace gm
