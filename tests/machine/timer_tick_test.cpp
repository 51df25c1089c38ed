/*
 * Checks how the emulated interval timer is programmed and how a periodic handler runs on top of
 * its interrupts. The timer tests send bytes to the ports and look at the resulting divisor and
 * interrupt count; the periodic ones arm a ProbeHandler, enable it, and compare the times it
 * records with the schedule computed from the last count byte. The two ways of passing time are
 * not interchangeable: pumpUntil gives the machine safe points at which a due handler can run,
 * while idleUntil lets interrupts arrive without running it.
 */
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "tests/support/recording_fm_chip.h"

namespace gm {
namespace {

using testing::PortAccess;
using testing::PortLog;

// Time between interrupts at divisor 1310. The handler is armed with 18, so one tick period is 18
// of these.
constexpr Ticks kFastPeriod = 1310 * kTimerInputDivider;
constexpr Ticks kTickPeriod = 18 * kFastPeriod;

// Records when it runs and how deeply it is nested; can be told to keep the main flow busy.
class ProbeHandler final : public TickHandler {
  public:
    explicit ProbeHandler(Machine& m) : machine(m) {}
    void onTick() override {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        runs.push_back(machine.board().now());
        if (busyUntil > machine.board().now()) {
            const Ticks until = busyUntil;
            // Cleared before the loop so that a single run is busy. A nested or later run finds 0
            // and returns promptly, and nesting would show up as a maxDepth of 2.
            busyUntil = 0;
            while (machine.board().now() < until) machine.spaceHeld();
        }
        --depth;
    }
    Machine& machine;
    std::vector<Ticks> runs;
    Ticks busyUntil = 0;
    int depth = 0;
    int maxDepth = 0;
};

// Steps the main flow one port access at a time, each followed by a safe point.
void pumpUntil(Machine& machine, Ticks t) {
    while (machine.board().now() < t) machine.spaceHeld();
}

// Time of the last count byte written to port 40h.
Ticks lastCountWrite(const PortLog& log) {
    // Searched from the end because a two-byte count takes effect with its last byte, so this
    // write is the moment the interrupt schedule starts from. The times vector is read with the
    // index of the matching access.
    for (size_t i = log.accesses.size(); i-- > 0;)
        if (log.accesses[i].port == kPitChannel0Data) return log.times[i];
    return -1;
}

TEST(SetTimerRate, WritesControlWordThenLowThenHighByte) {
    struct Case {
        int16_t divisor;
        uint8_t low, high;
        uint32_t period;
    };
    // Divisor 0 stands for the full 65536 counts. 1310 is 0x051E, so 0x1E goes out first and 0x05
    // second.
    for (const Case c : {Case{0, 0x00, 0x00, 65536}, Case{1310, 0x1E, 0x05, 1310}}) {
        NullHost host;
        Machine machine(host);
        PortLog log;
        machine.board().setPortObserver(&log);
        machine.setTimerRate(c.divisor);
        EXPECT_EQ(log.accesses,
                  (std::vector<PortAccess>{{0x43, 0x34, true}, {0x40, c.low, true}, {0x40, c.high, true}}))
            << c.divisor;
        EXPECT_EQ(machine.board().timer().divisor, c.period);
    }
}

TEST(IntervalTimer, ControlWordAccessModes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> control; // bytes to 43h, each followed by the data bytes below
        std::vector<uint8_t> data;
        uint32_t divisor;
    };
    const Case cases[] = {
        {"low then high", {0x34}, {0x1E, 0x05}, 1310},
        {"low byte only", {0x14}, {0x1E}, 0x1E},
        {"high byte only", {0x24}, {0x05}, 0x500},
        {"latch command keeps the count", {0x34, 0x04}, {0x1E, 0x05}, 1310},
        {"other channels ignored", {0x34, 0x74}, {0x1E, 0x05}, 1310},
    };
    for (const Case& c : cases) {
        NullHost host;
        Machine machine(host);
        machine.board().out(kPitModeControl, c.control[0]);
        for (uint8_t b : c.data) machine.board().out(kPitChannel0Data, b);
        // The first control byte precedes the data and the others follow it, so the last two cases
        // show that a count already loaded survives a later control byte.
        for (size_t i = 1; i < c.control.size(); ++i) machine.board().out(kPitModeControl, c.control[i]);
        EXPECT_EQ(machine.board().timer().divisor, c.divisor) << c.what;
        EXPECT_NE(machine.board().timer().nextInterrupt, kTimerStopped) << c.what;
    }
}

TEST(IntervalTimer, ControlWordStopsInterruptsUntilTheCountIsComplete) {
    NullHost host;
    Machine machine(host);
    // Without any programming the timer already runs at 65536 counts. One tick past the third
    // period makes the expected count exactly 3.
    machine.board().idleUntil(3 * 65536 * kTimerInputDivider + 1);
    const uint32_t before = machine.board().timer().biosTickCount;
    EXPECT_EQ(before, 3u);
    machine.board().out(kPitModeControl, 0x34);
    machine.board().out(kPitChannel0Data, 0x1E);
    // Only the low byte has been written, so ten full-length periods must pass without an
    // interrupt.
    machine.board().idleUntil(machine.board().now() + 10 * 65536 * kTimerInputDivider);
    EXPECT_EQ(machine.board().timer().biosTickCount, before);
    machine.board().out(kPitChannel0Data, 0x05);
    // The clock has already moved past the write by one bus access, so that is taken off to get
    // the time of the write itself. An error here would matter, because the wait below ends
    // exactly on the hundredth interrupt, which has to be counted.
    const Ticks loaded = machine.board().now() - kBusAccessTicks;
    machine.board().idleUntil(loaded + 100 * kFastPeriod);
    EXPECT_EQ(machine.board().timer().biosTickCount, before + 100);
}

TEST(PeriodicTick, FallsDueEveryEighteenthInterruptAndRunsAtTheNextSafePoint) {
    NullHost host;
    Machine machine(host);
    PortLog log;
    machine.board().setPortObserver(&log);
    ProbeHandler handler(machine);
    machine.armTick(&handler, 18);
    machine.enableTick();
    machine.setTimerRate(1310);
    const Ticks start = lastCountWrite(log);
    machine.board().setPortObserver(nullptr);
    // Stopping half a period after the twentieth due time keeps the expected number of runs clear
    // of a boundary.
    pumpUntil(machine, start + 20 * kTickPeriod + kTickPeriod / 2);

    ASSERT_EQ(handler.runs.size(), 20u);
    for (size_t k = 0; k < handler.runs.size(); ++k) {
        const Ticks due = start + static_cast<Ticks>(k + 1) * kTickPeriod;
        EXPECT_GE(handler.runs[k], due) << "run " << k << " early";
        // The main flow reaches a safe point after each port access, so a run can trail its due
        // time by one access at most.
        EXPECT_LE(handler.runs[k], due + kBusAccessTicks) << "run " << k << " late";
    }
    EXPECT_EQ(machine.counters().tickRuns, 20);
}

TEST(PeriodicTick, NeverRunsBeforeEnableTickAndCountsFromIt) {
    NullHost host;
    Machine machine(host);
    PortLog log;
    machine.board().setPortObserver(&log);
    ProbeHandler handler(machine);
    machine.armTick(&handler, 18);
    machine.setTimerRate(1310);
    const Ticks start = lastCountWrite(log);
    machine.board().setPortObserver(nullptr);
    // The extra third of an interval puts the enabling between two interrupts, so the next one is
    // unambiguous.
    pumpUntil(machine, start + 5 * kTickPeriod + kFastPeriod / 3);
    EXPECT_TRUE(handler.runs.empty());

    machine.enableTick();
    const Ticks enabled = machine.board().now();
    // The division rounds down to the interrupts already past. Enabled about 90 1/3 intervals
    // after the start, it gives 90, so the first interrupt counted is the 91st; 17 more make the
    // 108th the due one.
    const Ticks firstInterruptAfter = start + ((enabled - start) / kFastPeriod + 1) * kFastPeriod;
    pumpUntil(machine, enabled + kTickPeriod + kFastPeriod);
    ASSERT_EQ(handler.runs.size(), 1u);
    const Ticks due = firstInterruptAfter + 17 * kFastPeriod;
    EXPECT_GE(handler.runs[0], due);
    EXPECT_LE(handler.runs[0], due + kBusAccessTicks);
}

TEST(PeriodicTick, DisableTickStopsRunsAndDropsAPendingOne) {
    NullHost host;
    Machine machine(host);
    ProbeHandler handler(machine);
    machine.armTick(&handler, 18);
    machine.enableTick();
    machine.setTimerRate(1310);
    pumpUntil(machine, machine.board().now() + 3 * kTickPeriod + kTickPeriod / 2);
    ASSERT_EQ(handler.runs.size(), 3u);

    // Due, but no safe point has come yet.
    machine.board().idleUntil(machine.board().now() + kTickPeriod);
    // The idle wait moved from about 3.5 to 4.5 periods and so crossed the fourth due time.
    // Without this check the test would pass even if nothing had been pending to drop.
    ASSERT_TRUE(machine.tick().due);
    machine.disableTick();
    pumpUntil(machine, machine.board().now() + 10 * kTickPeriod);
    EXPECT_EQ(handler.runs.size(), 3u);
}

TEST(PeriodicTick, ARunLongerThanAPeriodIsFollowedByOneRunNotACatchUp) {
    NullHost host;
    Machine machine(host);
    PortLog log;
    machine.board().setPortObserver(&log);
    ProbeHandler handler(machine);
    machine.armTick(&handler, 18);
    machine.enableTick();
    machine.setTimerRate(1310);
    const Ticks start = lastCountWrite(log);
    machine.board().setPortObserver(nullptr);
    // The first run keeps the flow busy for three and a half periods.
    const Ticks busyEnd = start + 4 * kTickPeriod + kTickPeriod / 2;
    // The run that starts at period 1 stays busy until 4.5, so the due times at 2, 3 and 4 all
    // pass inside it.
    handler.busyUntil = busyEnd;
    pumpUntil(machine, start + 6 * kTickPeriod + kTickPeriod / 2);

    EXPECT_EQ(handler.maxDepth, 1);
    // Four runs: the busy one, a single one for the three missed due times, and those at periods 5
    // and 6. Catching up would give six.
    ASSERT_EQ(handler.runs.size(), 4u);
    // The second run follows the busy one at once; then the regular schedule resumes.
    EXPECT_GE(handler.runs[1], busyEnd);
    EXPECT_LE(handler.runs[1], busyEnd + kBusAccessTicks);
    EXPECT_GE(handler.runs[2], start + 5 * kTickPeriod);
    EXPECT_LE(handler.runs[2], start + 5 * kTickPeriod + kBusAccessTicks);
    EXPECT_GE(handler.runs[3], start + 6 * kTickPeriod);
}

TEST(PeriodicTick, StandardRateAgainAfterSetTimerRateZero) {
    NullHost host;
    Machine machine(host);
    machine.setTimerRate(1310);
    const uint32_t fast = machine.board().timer().biosTickCount;
    machine.board().idleUntil(machine.board().now() + secondsToTicks(1.0));
    // The PC timer input of about 1193182 Hz divided by 1310 gives 910.8 interrupts a second, and
    // divided by 65536 gives 18.2. The tolerance of 1 allows for a second that does not hold a
    // whole number of intervals.
    EXPECT_NEAR(static_cast<double>(machine.board().timer().biosTickCount - fast), 910.8, 1.0);
    machine.setTimerRate(0);
    const uint32_t slow = machine.board().timer().biosTickCount;
    machine.board().idleUntil(machine.board().now() + secondsToTicks(1.0));
    EXPECT_NEAR(static_cast<double>(machine.board().timer().biosTickCount - slow), 18.2, 1.0);
}

} // namespace
} // namespace gm
