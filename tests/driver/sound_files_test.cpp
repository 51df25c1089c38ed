// The sound files of a headless run, made by the built program as a user would make them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "tests/support/capture_files.h"
#include "tests/support/media_tools.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;
using testing::parseDro;
using testing::parseVgm;
using testing::parseWav;
using testing::readFile;

// Each test runs the built program through the shell and then parses the files left in the scratch
// folder. GM_BINARY has to be a string literal, because the compiler joins it to the quotes on
// either side.
class SoundFiles : public ::testing::Test {
  protected:
    ScratchFolder folder;
    // Has to stay below folder: members are initialised in the order they are declared, and this
    // path is taken from it.
    const fs::path scratch = folder.path();

    int run(const std::string& arguments) {
        const std::string command = "'" GM_BINARY "' " + arguments + " >/dev/null 2>'" +
                                    (scratch / "stderr").string() + "' </dev/null";
        // system() gives a wait status, not an exit code: on Linux, exit code 1 comes back as 256.
        // A shell that did not exit normally gives -1, which no exit code can equal.
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Quoted for a command line, so the path itself must hold no single quote. file() takes the
    // same bare name but opens the path without a shell.
    std::string at(const std::string& name) const {
        std::string quoted = "'";
        quoted += (scratch / name).string();
        quoted += "'";
        return quoted;
    }
    std::vector<uint8_t> file(const std::string& name) const { return readFile((scratch / name).string()); }
};

// 30 s reach the text plasma after a space tap and cover the song's first positions.
constexpr const char* kShow = "--headless --until 30 --keys space@5 ";

TEST_F(SoundFiles, WavVgmAndDroOfOneShowAgree) {
    ASSERT_EQ(run(std::string(kShow) + "--wav " + at("show.wav") + " --capture-fm " + at("show.vgm") +
                  " --capture-fm " + at("show.dro")),
              0);

    const auto wav = parseWav(file("show.wav"));
    EXPECT_EQ(wav.sampleRate, 48000u);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_NEAR(static_cast<double>(wav.samples.size()), 30.0 * 48000, 2.0);
    // The mean square of the samples: above 100 means an RMS level above 10, where a 16-bit sample
    // can reach 32767.
    double energy = 0;
    for (int16_t s : wav.samples) energy += static_cast<double>(s) * s;
    EXPECT_GT(energy / static_cast<double>(wav.samples.size()), 100.0) << "the song is heard";

    const auto vgm = parseVgm(file("show.vgm"));
    const auto dro = parseDro(file("show.dro"));
    EXPECT_TRUE(vgm.ended);
    // VGM time counts samples at 44100 Hz and DRO time counts milliseconds, so the same 30 s end
    // at 1323000 in one and 30000 in the other.
    EXPECT_EQ(vgm.endSample, 30 * 44100);
    EXPECT_EQ(dro.endMs, 30000);
    ASSERT_GT(vgm.writes.size(), 100u);
    // Fatal when the counts differ, because the loop below indexes both lists with one i.
    ASSERT_EQ(vgm.writes.size(), dro.writes.size());
    EXPECT_EQ(vgm.writes[0].reg, 0x01) << "the power-on state first";
    EXPECT_EQ(vgm.writes[0].value, 0x20);
    for (size_t i = 0; i < vgm.writes.size(); ++i) {
        ASSERT_EQ(vgm.writes[i].reg, dro.writes[i].reg) << i;
        ASSERT_EQ(vgm.writes[i].value, dro.writes[i].value) << i;
        // 44.1 VGM samples make 1 ms: a write at sample 882 stands at 20 ms, so its DRO time may
        // be 19 to 21.
        ASSERT_NEAR(static_cast<double>(vgm.writes[i].time) / 44.1, static_cast<double>(dro.writes[i].time),
                    1.0)
            << i;
    }
    for (int64_t wait : vgm.waits) EXPECT_GE(wait, 40);
    // The first tick falls due 18 fast timer interrupts (19.8 ms) after start-up and runs at the
    // next safe point, at the latest when the retrace wait under way ends; row 0 keys off channel 0.
    EXPECT_EQ(vgm.writes[1].reg, 0xB0);
    // DRO times are whole milliseconds, so 19.8 ms may stand as 19. The upper limit of 35 adds one
    // retrace period, about 14.3 ms at 70 Hz, rounded up.
    EXPECT_GE(dro.writes[1].time, 19);
    EXPECT_LE(dro.writes[1].time, 20 + 15);
}

// The tags name the show and the musician of its own credits, as players and ffprobe read them.
TEST_F(SoundFiles, TagsNameTheShowAndItsMusician) {
    ASSERT_EQ(run("--until 1 --wav " + at("show.wav") + " --capture-fm " + at("show.vgm")), 0);
    const auto gd3 = testing::gd3Fields(file("show.vgm"));
    // GD3 stores its names in pairs, English then Japanese, which puts the English title at 0 and
    // the English author at 6.
    ASSERT_EQ(gd3.size(), 11u);
    EXPECT_EQ(gd3[0], "Gravel Moon");
    EXPECT_EQ(gd3[6], "Tarn-Vey") << "the author";

    const auto wav = parseWav(file("show.wav"));
    const std::vector<std::pair<std::string, std::string>> info = {
        {"INAM", "Gravel Moon"}, {"IART", "Tarn-Vey"}, {"ISFT", "gravel-moon"}};
    EXPECT_EQ(wav.info, info);
    EXPECT_NEAR(static_cast<double>(wav.samples.size()), 48000, 2);
    GM_NEED_MEDIA_TOOLS(); // the checks above need neither
    const std::string tags = testing_media::runCommand(
        "ffprobe -v error -show_entries format_tags=title,artist -of default=noprint_wrappers=1 " +
        at("show.wav"));
    EXPECT_NE(tags.find("TAG:title=Gravel Moon"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:artist=Tarn-Vey"), std::string::npos) << tags;
}

TEST_F(SoundFiles, SameCommandSameBytesAndTheOtherCoreSoundsAlike) {
    for (const char* name : {"a", "b"}) {
        const std::string n(name);
        ASSERT_EQ(run(std::string(kShow) + "--wav " + at(n + ".wav") + " --capture-fm " + at(n + ".vgm") +
                      " --capture-fm " + at(n + ".dro")),
                  0);
    }
    // Whole files are compared, headers and tags included, so a time stamp in any of them would
    // fail here.
    for (const char* ext : {".wav", ".vgm", ".dro"})
        EXPECT_EQ(file(std::string("a") + ext), file(std::string("b") + ext)) << ext;

    ASSERT_EQ(run(std::string(kShow) + "--fm-core dosbox --wav " + at("dosbox.wav") + " --capture-fm " +
                  at("dosbox.vgm")),
              0);
    EXPECT_EQ(file("dosbox.vgm"), file("a.vgm")) << "the register stream does not depend on the core";
    const auto nuked = parseWav(file("a.wav")).samples;
    const auto dosbox = parseWav(file("dosbox.wav")).samples;
    ASSERT_EQ(nuked.size(), dosbox.size());
    double a = 0, b = 0;
    for (size_t i = 0; i < nuked.size(); ++i) {
        a += static_cast<double>(nuked[i]) * nuked[i];
        b += static_cast<double>(dosbox[i]) * dosbox[i];
    }
    // The cores are compared by total energy, not sample by sample; the ratio may lie between 0.8
    // and 1.2. Two silent runs would give 0 / 0, which is not a number and fails too.
    EXPECT_NEAR(b / a, 1.0, 0.2);
}

} // namespace
} // namespace gm
