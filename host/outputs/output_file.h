// A binary output file opened before the show starts, so that a path that cannot be written
// is reported at once. It is written under a temporary name and replaces its target only on
// close; destroyed without close, it leaves the target as it was. Little-endian helpers for the
// formats written into it (or into any ByteSink).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/outputs/byte_sink.h"
#include "host/outputs/output_error.h"
#include "host/outputs/staged_file.h"

namespace gm {

class OutputFile final : public ByteSink {
  public:
    explicit OutputFile(const std::string& path);
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    using ByteSink::write;
    void write(const void* data, size_t size) override;
    void writeAt(long offset, const void* data, size_t size) override;
    long size() override;
    // The file is whole: it replaces the target (StagedFile::commit). Throws OutputError when
    // the data did not reach the file.
    void close() override;
    // The file is not wanted, closed or not (a later part of its output failed): the target
    // stays as it was.
    void discard() override;
    const std::string& path() const override { return staged_.target(); }

  private:
    [[noreturn]] void fail(const char* what);
    StagedFile staged_;
    std::FILE* file_ = nullptr;
};

inline void putU8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
inline void putU16(std::vector<uint8_t>& out, uint32_t v) {
    putU8(out, v & 0xFF);
    putU8(out, (v >> 8) & 0xFF);
}
inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}
inline void putText(std::vector<uint8_t>& out, const char* text) {
    while (*text != 0) putU8(out, static_cast<uint8_t>(*text++));
}
inline void setU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace gm
