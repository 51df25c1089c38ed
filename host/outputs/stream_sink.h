// A ByteSink in memory that hands its bytes on as they come, for a host that has no files (the
// page's saving engine gives them to the browser, which keeps them until the download): the bytes
// written since the host last took them wait in one buffer, so that memory holds only a stretch of
// the file. A writer that goes back over bytes the host has taken already (a header completed at
// the end) leaves a patch, which the host lays over what it took when the file is whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/outputs/byte_sink.h"

namespace gm {

class StreamSink final : public ByteSink {
  public:
    // Bytes laid over those the host took before: from `offset` of the file on.
    struct Patch {
        long offset = 0;
        std::vector<uint8_t> bytes;
    };

    // `name` names the file in messages.
    explicit StreamSink(std::string name) : name_(std::move(name)) {}

    using ByteSink::write;
    void write(const void* data, size_t size) override;
    void writeAt(long offset, const void* data, size_t size) override;
    long size() override { return size_; }
    void close() override { closed_ = true; }
    void discard() override;
    const std::string& path() const override { return name_; }

    // The bytes written since the host last took them, from file offset size() - pending().size().
    std::span<const uint8_t> pending() const { return pending_; }
    // The host has them.
    void take() {
        taken_ = size_;
        pending_.clear();
    }
    // The patches over bytes taken, in the order they were written (a later one over an earlier).
    const std::vector<Patch>& patches() const { return patches_; }
    // Whole (closed, not discarded): the file is the bytes taken, then the patches.
    bool whole() const { return closed_ && !discarded_; }
    bool discarded() const { return discarded_; }

  private:
    std::string name_;
    std::vector<uint8_t> pending_;
    std::vector<Patch> patches_;
    long size_ = 0;
    long taken_ = 0; // the bytes before this offset are the host's
    bool closed_ = false;
    bool discarded_ = false;
};

// A sink that writes into a StreamSink its owner keeps, so that the owner still has the bytes
// (or sees that they never became whole) after the writer has let its sink go.
class StreamSinkRef final : public ByteSink {
  public:
    explicit StreamSinkRef(StreamSink& to) : to_(to) {}
    using ByteSink::write;
    void write(const void* data, size_t size) override { to_.write(data, size); }
    void writeAt(long offset, const void* data, size_t size) override { to_.writeAt(offset, data, size); }
    long size() override { return to_.size(); }
    void close() override { to_.close(); }
    void discard() override { to_.discard(); }
    const std::string& path() const override { return to_.path(); }

  private:
    StreamSink& to_;
};

} // namespace gm
