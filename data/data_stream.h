// The built-in data stream: every table, picture, palette, object and the song as one ordered
// list of integer items, assembled and checked at compile time, read once front to back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "data/object_sections.h"
#include "data/picture_sections.h"
#include "data/song_section.h"

namespace gm {

namespace sections {

inline constexpr std::array<int16_t, 9> kOperatorSlots = {0, 1, 2, 8, 9, 10, 16, 17, 18};
inline constexpr std::array<int16_t, 12> kFNumbers = {0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA,
                                                      0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};

// First item of every section, in stream order.
inline constexpr size_t kOperatorSlotsAt = 0;
inline constexpr size_t kFNumbersAt = kOperatorSlotsAt + kOperatorSlots.size();
inline constexpr size_t kTextureAt = kFNumbersAt + kFNumbers.size();
inline constexpr size_t kPaletteAt = kTextureAt + kTextureItems;
inline constexpr size_t kObjectCountsAt = kPaletteAt + kPaletteItems;
inline constexpr size_t kVerticesAt = kObjectCountsAt + 2;
inline constexpr size_t kFacesAt = kVerticesAt + kVertexItems.size();
inline constexpr size_t kSongAt = kFacesAt + 4 * kObjectFaceCount;
inline constexpr size_t kStreamItems = kSongAt + kSongSectionItems;

constexpr std::array<int16_t, kStreamItems> streamItems() {
    std::array<int16_t, kStreamItems> items{};
    size_t at = 0;
    auto append = [&](const auto& section) {
        for (auto v : section) items[at++] = static_cast<int16_t>(v);
    };
    append(kOperatorSlots);
    append(kFNumbers);
    append(textureItems());
    append(paletteItems());
    append(std::array<int16_t, 2>{kObjectVertexCount, kObjectFaceCount});
    append(kVertexItems);
    append(faceItems());
    append(songItems());
    return items;
}

inline constexpr std::array<int16_t, kStreamItems> kStream = streamItems();

constexpr bool allItemsInRange() {
    for (int16_t v : kStream)
        if (v < 0 || v > 647) return false;
    return true;
}

constexpr bool songReferencesInRange() {
    for (const auto& position : kOrderTable)
        for (int16_t track : position)
            if (track < 0 || track >= kSongTracks) return false;
    for (const auto& track : songCells())
        for (const PackedCell& c : track) {
            const int instrument = ((c.b0 & 1) << 4) | (c.b1 >> 4);
            const int note = c.b0 >> 4;
            if (instrument > 15 || note > kNoNote) return false;
            if (c.b0 > 255 || c.b1 > 255 || c.b2 > 255) return false;
        }
    return true;
}

static_assert(kStreamItems == 5330, "the data stream holds 5330 items");
static_assert(kSongAt == 2711, "the song starts at item 2711");
static_assert(kSongSectionItems == 2619, "the song section holds 2619 items");
static_assert(kObjectVertexCount <= 128 && kObjectFaceCount <= 128, "object tables hold 128 entries");
static_assert(kSongLength >= 1 && kSongLength <= 24, "at most 24 song positions");
static_assert(kSongTracks <= 16 && kSongInstruments <= 15, "track and instrument tables hold 16 rows");
static_assert(allItemsInRange(), "every item lies in 0..647");
static_assert(songReferencesInRange(), "every track and instrument number lies in its table");

} // namespace sections

// The stream with its read position. readItem is the only way in.
class DataStream {
  public:
    DataStream() : items_(sections::kStream) {}
    explicit DataStream(std::span<const int16_t> items) : items_(items) {}

    // The item at the read position; the position advances by one. Past the end it gives 0.
    int16_t readItem() {
        if (position_ >= items_.size()) return 0;
        return items_[position_++];
    }
    size_t position() const { return position_; }
    size_t size() const { return items_.size(); }

  private:
    std::span<const int16_t> items_;
    size_t position_ = 0;
};

} // namespace gm
