/*
 * Reads the whole module into memory and checks that the ranges its ELF headers name lie inside
 * the file. moduleFileProblem goes from the file header to the program header table, the segments
 * and the section header table, and stops at the first problem, because each step relies on fields
 * checked before it. checkModuleFile turns a non-empty answer into an exception.
 */
#include "host/recorder/module_file_check.h"

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <vector>

namespace gm {

namespace {

// The native ELF class and byte order, the ones this program was built for.
#if __SIZEOF_POINTER__ == 8
constexpr unsigned char kNativeClass = ELFCLASS64;
#else
constexpr unsigned char kNativeClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kNativeData = ELFDATA2LSB;
#else
constexpr unsigned char kNativeData = ELFDATA2MSB;
#endif

// True when [offset, offset + count * size) lies within a file of `fileSize` bytes.
bool within(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize) {
    if (offset > fileSize) return false;
    // Dividing the room left, not multiplying first, keeps huge header values from wrapping round.
    // In a file of 100 bytes, two entries of 20 at offset 64 are refused, as (100 - 64) / 20 is 1.
    // A size of zero skips the division and passes, as for a segment with no bytes in the file.
    if (size != 0 && count > (fileSize - offset) / size) return false;
    return offset + count * size <= fileSize;
}

std::string cutShort(uint64_t fileSize, uint64_t needed) {
    return "the file is cut short: " + std::to_string(fileSize) + " bytes, but its contents reach byte " +
           std::to_string(needed);
}

template <typename T> T readAt(const std::vector<char>& bytes, uint64_t at) {
    T value;
    // Copied out because an offset taken from the file need not be aligned for T; the caller must
    // have checked the range.
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

} // namespace

std::string moduleFileProblem(const std::filesystem::path& module) {
    std::error_code error;
    if (!std::filesystem::exists(module, error)) return {};
    std::ifstream in(module, std::ios::binary);
    if (!in) return "it cannot be read";
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint64_t size = bytes.size();

    if (size < sizeof(ElfW(Ehdr))) return cutShort(size, sizeof(ElfW(Ehdr)));
    const auto header = readAt<ElfW(Ehdr)>(bytes, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "it is not an ELF file";
    if (header.e_ident[EI_CLASS] != kNativeClass || header.e_ident[EI_DATA] != kNativeData ||
        header.e_type != ET_DYN)
        return "it is not a shared object for this machine";

    // The loop below steps by sizeof(ElfW(Phdr)), so entries of another size would be misread.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)
        return "its program header table is not readable";
    if (!within(header.e_phoff, header.e_phnum, sizeof(ElfW(Phdr)), size))
        return cutShort(size, header.e_phoff + uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)));
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        const auto segment = readAt<ElfW(Phdr)>(bytes, header.e_phoff + uint64_t{i} * sizeof(ElfW(Phdr)));
        if (!within(segment.p_offset, 1, segment.p_filesz, size))
            return cutShort(size, uint64_t{segment.p_offset} + segment.p_filesz);
    }

    // Having no section headers is accepted. Linkers usually put this table last, so it shows a
    // cut that falls after the final segment.
    if (header.e_shnum != 0) {
        if (header.e_shentsize != sizeof(ElfW(Shdr))) return "its section header table is not readable";
        if (!within(header.e_shoff, header.e_shnum, sizeof(ElfW(Shdr)), size))
            return cutShort(size, header.e_shoff + uint64_t{header.e_shnum} * sizeof(ElfW(Shdr)));
    }
    return {};
}

void checkModuleFile(const std::filesystem::path& module) {
    const std::string problem = moduleFileProblem(module);
    if (!problem.empty())
        throw RecorderModuleDamaged("the video module " + module.string() + " is damaged (" + problem +
                                    "); reinstall it");
}

} // namespace gm
