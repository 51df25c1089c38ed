/*
 * Keeps the bytes not yet taken in one buffer and splits a write back into the file at taken_:
 * what lies before it becomes a patch, the rest is changed in the buffer.
 */
#include "host/outputs/stream_sink.h"

#include <algorithm>
#include <cstring>

#include "host/outputs/output_error.h"

namespace gm {

void StreamSink::write(const void* data, size_t size) {
    if (discarded_ || size == 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    pending_.insert(pending_.end(), bytes, bytes + size);
    size_ += static_cast<long>(size);
}

void StreamSink::writeAt(long offset, const void* data, size_t size) {
    if (discarded_ || size == 0) return;
    if (offset < 0 || offset + static_cast<long>(size) > size_)
        throw OutputError("cannot write " + name_ + ": a write past its end");
    const auto* bytes = static_cast<const uint8_t*>(data);
    // What lies before the bytes still here is the host's: a patch.
    const long before = std::min<long>(taken_ - offset, static_cast<long>(size));
    if (before > 0) patches_.push_back(Patch{offset, std::vector<uint8_t>(bytes, bytes + before)});
    // With 100 bytes taken, 30 bytes written at offset 90 give a 10-byte patch, and the other 20
    // go to the start of pending_.
    const long from = std::max<long>(before, 0);
    if (from < static_cast<long>(size))
        std::memcpy(pending_.data() + (offset + from - taken_), bytes + from,
                    size - static_cast<size_t>(from));
}

// Writes after this are ignored, and size_ keeps its value.
void StreamSink::discard() {
    discarded_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    patches_.clear();
}

} // namespace gm
