/*
 * Compares the tail of a path's last component with an extension, so a dot in a directory name
 * does not count: "a.vgm/b" does not end in ".vgm".
 */
#include "host/common/file_names.h"

#include <algorithm>
#include <cctype>

namespace gm {

bool hasExtension(std::string_view path, std::string_view extension) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.size() < extension.size()) return false;
    return std::equal(extension.begin(), extension.end(),
                      name.end() - static_cast<std::ptrdiff_t>(extension.size()), [](char a, char b) {
                          // tolower is undefined for negative values, which a plain char above 127
                          // can be.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

} // namespace gm
