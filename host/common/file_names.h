// The one check of a file name's extension, by which outputs choose their format.
#pragma once

#include <string_view>

namespace gm {

// True when the last part of `path` ends in `extension` (".vgm"), in any letter case.
bool hasExtension(std::string_view path, std::string_view extension);

} // namespace gm
