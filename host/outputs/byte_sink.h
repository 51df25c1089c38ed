// Where a writer's bytes go: a file (OutputFile: under a temporary name, whole only on close), or
// memory that the page's saving engine hands on to the browser as it fills (StreamSink). The
// formats complete their start (sizes, an index) at the end, so a writer may write again over
// bytes it wrote before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gm {

class ByteSink {
  public:
    virtual ~ByteSink() = default;

    virtual void write(const void* data, size_t size) = 0;
    void write(const std::vector<uint8_t>& bytes) { write(bytes.data(), bytes.size()); }
    // Over bytes written before, from `offset` on; the size stays.
    virtual void writeAt(long offset, const void* data, size_t size) = 0;
    // The bytes written so far.
    virtual long size() = 0;
    // The bytes are whole. Throws OutputError when they did not get where they go.
    virtual void close() = 0;
    // The bytes are not wanted, whole or not: nothing of them is kept.
    virtual void discard() = 0;
    // What the bytes are, for messages: the file's path.
    virtual const std::string& path() const = 0;
};

} // namespace gm
