// Once the scenes run, the program allocates nothing: every table and state exists from
// start-up. Counts every global operator new while the scene sequence runs with the real FM core.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "driver/demo.h"
#include "host/headless/headless_host.h"
#include "machine/fm/fm_cores.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace

// These replace the global allocation functions, so malloc and free pair up by design; the
// compiler cannot see that when it inlines one into the other.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Every other form too, so that no allocation reaches a delete from a different allocator
// (the library's temporary buffers use the nothrow form).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace gm {
namespace {

TEST(NoAllocation, TheScenesAndThePlayerAllocateNothing) {
    HeadlessHost host;
    Machine machine(host);
    auto chip = makeFmChip(FmCore::Nuked);
    machine.board().plugFmChip(chip.get());
    EndAfterScrollerCycle events;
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
