#include "host/fm_capture/fm_capture_file.h"

#include <algorithm>
#include <cctype>

#include "host/fm_capture/dro_writer.h"
#include "host/fm_capture/vgm_writer.h"

namespace gm {

std::optional<FmCaptureFormat> fmCaptureFormatOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".vgm") return FmCaptureFormat::Vgm;
    if (ext == ".dro") return FmCaptureFormat::Dro;
    return std::nullopt;
}

std::unique_ptr<Output> openFmCapture(const std::string& path, FmCaptureFormat format) {
    if (format == FmCaptureFormat::Dro) return std::make_unique<DroWriter>(path);
    return std::make_unique<VgmWriter>(path);
}

} // namespace gm
