// The FM chip emulations the machine can be given, by name.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "machine/fm/fm_chip.h"

namespace gm {

enum class FmCore { Nuked, Dosbox };

inline constexpr FmCore kDefaultFmCore = FmCore::Nuked;

// "nuked" or "dosbox"; nothing for any other name.
std::optional<FmCore> fmCoreNamed(std::string_view name);
std::string_view fmCoreName(FmCore core);
std::unique_ptr<FmChip> makeFmChip(FmCore core);

} // namespace gm
