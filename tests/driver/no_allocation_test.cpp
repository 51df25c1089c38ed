// Once the scenes run, the program allocates nothing: every table and state exists from
// start-up. Counts every global operator new while the scene sequence runs with the real FM core.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "driver/demo.h"
#include "host/headless_host.h"
#include "machine/fm_cores.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace

void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace gm {
namespace {

class PressSpaceAtCycleEnd : public ShowEvents {
  public:
    void scrollerCycleDone(Machine& machine) override { machine.keyEvent(kScanSpace); }
};

TEST(NoAllocation, TheScenesAndThePlayerAllocateNothing) {
    HeadlessHost host;
    Machine machine(host);
    auto chip = makeFmChip(FmCore::Nuked);
    machine.plugFmChip(chip.get());
    PressSpaceAtCycleEnd events;
    auto demo = std::make_unique<Demo>(machine, events);
    demo->startUp();
    gCounting = true;
    demo->runScenes();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(machine.counters().tickRuns, 5000);
}

} // namespace
} // namespace gm
