/*
 * Maps a path's extension to a capture format and builds the writer for it, which the caller then
 * owns.
 */
#include "host/fm_capture/fm_capture_file.h"

#include "host/common/file_names.h"
#include "host/fm_capture/dro_writer.h"
#include "host/fm_capture/vgm_writer.h"

namespace gm {

std::optional<FmCaptureFormat> fmCaptureFormatOf(const std::string& path) {
    if (hasExtension(path, ".vgm")) return FmCaptureFormat::Vgm;
    if (hasExtension(path, ".dro")) return FmCaptureFormat::Dro;
    // No writer is made here, so a name can be turned down before its file is opened.
    return std::nullopt;
}

std::unique_ptr<Output> openFmCapture(const std::string& path, FmCaptureFormat format,
                                      const MusicTags& tags) {
    if (format == FmCaptureFormat::Dro) return std::make_unique<DroWriter>(path);
    return std::make_unique<VgmWriter>(path, tags);
}

} // namespace gm
