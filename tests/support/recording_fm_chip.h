// Test doubles for the FM card: a chip that records the register writes it receives, and a
// port observer that logs every port access in order.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/fm/fm_chip.h"
#include "machine/machine.h"

namespace gm::testing {

struct RegisterWrite {
    uint8_t reg = 0;
    uint8_t value = 0;
    friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

class RecordingFmChip final : public FmChip {
  public:
    void reset() override {
        ++resets;
        writes.clear();
    }
    void write(uint8_t reg, uint8_t value) override { writes.push_back({reg, value}); }
    void generate(int16_t* out, size_t count) override {
        for (size_t i = 0; i < count; ++i) out[i] = 0;
    }

    int resets = 0;
    std::vector<RegisterWrite> writes;
};

struct PortAccess {
    uint16_t port = 0;
    uint8_t value = 0;
    bool isWrite = false;
    friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class PortLog final : public PortObserver {
  public:
    void onPortAccess(Ticks time, uint16_t port, uint8_t value, bool isWrite) override {
        accesses.push_back({port, isWrite ? value : uint8_t{0}, isWrite});
        times.push_back(time);
    }
    std::vector<PortAccess> accesses;
    std::vector<Ticks> times;
};

} // namespace gm::testing
