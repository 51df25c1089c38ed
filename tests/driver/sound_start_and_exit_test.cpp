/*
 * Checks the order in which the show starts and stops its music, seen from the timer and FM ports.
 * A port observer copies the machine's tick state and counters at the moment of a write, so the
 * tests can tell afterwards what was already set up by then. One test stops after startUp() and
 * the other plays the whole show through run(). In both, the recording chip and the observer are
 * attached before the demo starts, or the first writes would be missed.
 */
#include <gtest/gtest.h>

#include "driver/demo.h"
#include "tests/support/recording_fm_chip.h"

namespace gm {
namespace {

// Notes, at each timer control word and FM data write, what the machine's state was then.
class SoundLog final : public PortObserver {
  public:
    explicit SoundLog(Machine& m) : machine(m) {}
    void onPortAccess(Ticks time, uint16_t port, uint8_t value, bool isWrite) override {
        if (!isWrite) return;
        if (port == kPitModeControl) {
            controlWords.push_back({time, machine.tick().enabled, machine.tick().handler,
                                    machine.counters().modeSets, machine.counters().tickRuns});
        } else if (port == kPitChannel0Data) {
            countBytes.push_back(value);
            lastCountTime = time;
        } else if (port == kFmData) {
            fmWrites.push_back({time, machine.tick().enabled, machine.tick().handler,
                                machine.counters().modeSets, machine.counters().tickRuns});
        }
    }
    // The counters only have meaning against another reading: a lower modeSets here than at the
    // end of the run proves that a mode switch came later.
    struct Moment {
        Ticks time;
        bool tickEnabled;
        const TickHandler* handler;
        int64_t modeSets;
        int64_t tickRuns;
    };
    Machine& machine;
    std::vector<Moment> controlWords;
    std::vector<Moment> fmWrites;
    std::vector<uint8_t> countBytes;
    Ticks lastCountTime = 0;
};

TEST(DemoSound, StartUpLoadsTheSongArmsThenSpeedsUpAndWritesNothing) {
    NullHost host;
    Machine machine(host);
    testing::RecordingFmChip chip;
    machine.board().plugFmChip(&chip);
    EndAfterScrollerCycle events;
    Demo demo(machine, events);
    SoundLog log(machine);
    machine.board().setPortObserver(&log);
    demo.startUp();

    EXPECT_EQ(demo.stream.position(), demo.stream.size());
    EXPECT_EQ(demo.song.songLength, 24);
    EXPECT_EQ(demo.tables.perspectiveDistance, 1000);
    EXPECT_EQ(demo.tables.vanishFactorX, 41);
    EXPECT_EQ(demo.tables.vanishFactorY, 26);
    EXPECT_EQ(machine.romFontLocation().highSegment, kVideoRomSegment) << "the ROM font is located";
    ASSERT_EQ(log.controlWords.size(), 1u);
    EXPECT_TRUE(log.controlWords[0].tickEnabled) << "enabled before the speed-up";
    EXPECT_EQ(log.controlWords[0].handler, &demo.player);
    // The low byte comes first, so the divisor is 0x051E = 1310. The PC timer's 1193182 Hz / 1310
    // is about 911 interrupts a second, and one tick per 18 of them gives about 50.6 ticks a
    // second.
    EXPECT_EQ(log.countBytes, (std::vector<uint8_t>{0x1E, 0x05}));
    EXPECT_EQ(machine.tick().interruptCount, 18);
    EXPECT_TRUE(chip.writes.empty());
}

TEST(DemoSound, TheFirstTickPlaysRowZeroAndExitStopsTheTickBeforeTheScreenSwitches) {
    NullHost host;
    Machine machine(host);
    testing::RecordingFmChip chip;
    machine.board().plugFmChip(&chip);
    EndAfterScrollerCycle events;
    Demo demo(machine, events);
    SoundLog log(machine);
    machine.board().setPortObserver(&log);
    EXPECT_EQ(demo.run(), 0);

    // The first write comes from the first PlayerTick, 18 fast interrupts after the speed-up.
    ASSERT_FALSE(log.fmWrites.empty());
    // The run counter already reads 1 while the first tick is writing.
    EXPECT_EQ(log.fmWrites.front().tickRuns, 1);
    ASSERT_FALSE(chip.writes.empty());
    EXPECT_EQ(chip.writes.front(), (testing::RegisterWrite{0xB0, 0x00})) << "row 0: channel 0 keyed off";
    // Exit: tick off, then the standard rate, then the mode switches, and no chip write after.
    ASSERT_EQ(log.controlWords.size(), 2u);
    const auto& exit = log.controlWords[1];
    EXPECT_FALSE(exit.tickEnabled);
    // The last two bytes load a count of 0, which the timer chip takes as 65536, the standard rate
    // of about 18.2 Hz.
    EXPECT_EQ(log.countBytes, (std::vector<uint8_t>{0x1E, 0x05, 0x00, 0x00}));
    EXPECT_LT(exit.modeSets, machine.counters().modeSets);
    EXPECT_LT(log.fmWrites.back().time, exit.time);
    // Equal counts mean that no further tick ran between the last FM write and the return to the
    // standard rate.
    EXPECT_EQ(log.fmWrites.back().tickRuns, exit.tickRuns);
    EXPECT_EQ(machine.board().timer().divisor, 65536u);

    // The music ran the whole show, about 50.6 ticks a second, and never stopped on its own.
    const double seconds = ticksToSeconds(exit.time - log.controlWords[0].time);
    EXPECT_NEAR(static_cast<double>(exit.tickRuns) / seconds, 50.6, 0.5);
}

} // namespace
} // namespace gm
