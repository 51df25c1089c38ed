// A test double for the FM chip whose state is the number of samples it has made (all of them
// silent): cheap to run for hours, and saved and loaded as a chip's state is, so that snapshots of
// it can be taken along a run and a run can be left out up to one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "machine/fm/fm_chip.h"

namespace gm::testing {

class CountingFmChip final : public FmChip {
  public:
    void reset() override { made_ = 0; }
    void write(uint8_t, uint8_t) override {}
    void generate(int16_t* out, size_t count) override {
        std::fill_n(out, count, int16_t{0});
        made_ += count;
    }
    bool saveState(std::vector<uint8_t>& out) const override {
        out.resize(sizeof made_);
        std::memcpy(out.data(), &made_, sizeof made_);
        return true;
    }
    bool loadState(std::span<const uint8_t> in) override {
        if (in.size() != sizeof made_) return false;
        std::memcpy(&made_, in.data(), sizeof made_);
        return true;
    }

  private:
    uint64_t made_ = 0;
};

} // namespace gm::testing
