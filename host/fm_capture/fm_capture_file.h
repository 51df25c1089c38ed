// An FM register capture file, its format chosen by the file name's extension.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/outputs/music_tags.h"
#include "host/outputs/output.h"

namespace gm {

enum class FmCaptureFormat { Vgm, Dro };

// .vgm or .dro, in any letter case; nothing for another extension.
std::optional<FmCaptureFormat> fmCaptureFormatOf(const std::string& path);

// Opens the capture at once; throws OutputError if the file cannot be written. The tags go
// where the format has room for them (VGM's GD3 tag; DRO has none).
std::unique_ptr<Output> openFmCapture(const std::string& path, FmCaptureFormat format, const MusicTags& tags);

} // namespace gm
