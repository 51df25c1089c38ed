// Runs the built program as a user would and checks exit codes, messages and outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/skip_or_fail.h"
#include "tests/support/window_display.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

// What one run of the program left behind. An `exitCode` of -1 marks a run whose shell did not end
// normally, a value no real exit status (0 to 255) can take, so it fails each comparison the tests
// make.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads byte for byte, with no newline conversion, so PNGs can be compared as strings. A file that
// cannot be opened reads as an empty string, not as an error: where a missing file matters, check
// that it exists first.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// googletest builds a new fixture object for every test, so `folder` and `scratch` are set up
// afresh each time and a test sets up the files it needs itself.
class CommandLine : public testing::Test {
  protected:
    ScratchFolder folder;
    // Taken from `folder`, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    const fs::path scratch = folder.path();

    // `environment` goes before the program, e.g. "env -u DISPLAY".
    RunResult run(const std::string& arguments, const std::string& environment = "") {
        // Both names are the same for every call, and the shell's `>` empties the files first. A
        // second run in one test therefore overwrites the first one's output, which lives on only
        // in the returned RunResult.
        const fs::path out = scratch / "stdout";
        const fs::path err = scratch / "stderr";
        // The shell splits `arguments` into words, so callers put their own quotes round paths.
        // GM_BINARY is a string literal that the compiler joins to its neighbours. An empty
        // `environment` leaves just a leading blank, which the shell ignores. Input comes from
        // /dev/null, so a run can never sit waiting for the terminal.
        const std::string command = environment + " '" GM_BINARY "' " + arguments + " >'" + out.string() +
                                    "' 2>'" + err.string() + "' </dev/null";
        // `std::system` returns a wait status, not the exit code: on Linux an exit code of 2
        // arrives as 512. The macros below unpack it. A program the shell cannot find shows up as
        // exit code 127.
        const int status = std::system(command.c_str());
        RunResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }
};

// One command line the program must refuse. In the table below, exit code 1 goes with an output
// that cannot be created or written, and 2 with everything else, including a keys file that cannot
// be read.
struct BadInput {
    const char* name;
    std::string arguments;
    int exitCode;
    // Matched anywhere in stderr, so a row can give only the words that matter and leave the rest
    // of the message free to change.
    std::string messagePart;
};

// Takes `run` from the plain fixture and adds only the parameter interface.
// `testing::TestWithParam` would not do here, since it brings a second `testing::Test` base.
class CommandLineBadInput : public CommandLine, public testing::WithParamInterface<BadInput> {};

// The four checks together hold the program to one form of refusal: the right code, the right
// words, a single line on stderr and nothing on stdout. Usage text printed after the message would
// fail the line count.
TEST_P(CommandLineBadInput, GivesOneLineNamingTheProblemAndTheExitCode) {
    const RunResult result = run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_NE(result.err.find(GetParam().messagePart), std::string::npos) << result.err;
    // Counts newlines, so a message that lacks its final newline fails as well as one that runs to
    // two lines.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
}

// Paths below /dev/null are used where writing must fail: it is not a directory, so nothing can be
// created under it, whatever rights the tests run with. Other relative names, such as `a.vgm`,
// refer to the folder the tests run in, because `run` does not change directory. The VGM limit
// follows from a 32-bit count of samples at 44100 Hz: 4294967296 / 44100 is 97391.5 seconds, so
// 100000 is too long.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineBadInput,
    testing::Values(
        BadInput{"UnknownOption", "--headless --frobnicate", 2, "unknown option '--frobnicate'"},
        BadInput{"StrayArgument", "--headless stray", 2, "unexpected argument 'stray'"},
        BadInput{"UnknownKeyName", "--headless --keys spce@3", 2, "unknown key 'spce'"},
        BadInput{"KeyHoldWithoutLength", "--headless --keys space@3+", 2, "'space@3+'"},
        BadInput{"KeyWithoutTime", "--headless --keys space", 2, "'space'"},
        BadInput{"UntilNegative", "--headless --until -1", 2, "--until: '-1' is negative"},
        BadInput{"UntilNegativeWithEquals", "--headless --until=-0.5", 2, "--until: '-0.5' is negative"},
        BadInput{"UntilNotANumber", "--headless --until soon", 2, "--until: 'soon'"},
        BadInput{"WindowSizeWithoutX", "--window-size 800by600", 2, "--window-size: '800by600'"},
        BadInput{"WindowSizeZeroWidth", "--window-size 0x600", 2, "--window-size: '0x600'"},
        BadInput{"UnknownScaling", "--scaling smooth", 2, "--scaling: 'smooth'"},
        BadInput{"FullscreenHeadless", "--headless --fullscreen", 2, "--fullscreen works only in the window"},
        BadInput{"WindowSizeHeadless", "--headless --window-size 800x600", 2,
                 "--window-size works only in the window"},
        BadInput{"ScalingWithFrames", "--scaling nearest --frames somewhere", 2,
                 "--scaling works only in the window"},
        BadInput{"UntilWithoutValue", "--headless --until", 2, "--until"},
        BadInput{"FramesFolderUnderAFile", "--headless --frames /dev/null/frames", 1,
                 "cannot create the frames folder"},
        BadInput{"CaptureFmUnknownFormat", "--headless --capture-fm song.mp3", 2, "--capture-fm: 'song.mp3'"},
        BadInput{"CaptureFmTwoFiles", "--headless --capture-fm a.vgm b.dro", 2,
                 "unexpected argument 'b.dro'"},
        BadInput{"CaptureFmSameFileTwice", "--headless --capture-fm a.vgm --capture-fm ./a.vgm", 2,
                 "'./a.vgm' is given twice"},
        BadInput{"WindowSizeWithWav", "--window-size 800x600 --wav out.wav", 2,
                 "--window-size works only in the window"},
        BadInput{"FullscreenWithCaptureFm", "--fullscreen --capture-fm out.vgm", 2,
                 "--fullscreen works only in the window"},
        BadInput{"UnknownFmCore", "--headless --fm-core opl3", 2, "--fm-core: 'opl3'"},
        BadInput{"WavUnwritable", "--headless --wav /dev/null/x.wav", 1, "cannot write /dev/null/x.wav"},
        BadInput{"DroUnwritable", "--headless --capture-fm /dev/null/x.dro", 1,
                 "cannot write /dev/null/x.dro"},
        BadInput{"RecordNotMkv", "--headless --record show.avi", 2,
                 "--record: \"show.avi\" must end in .mkv"},
        BadInput{"FullscreenWithRecord", "--fullscreen --record show.mkv", 2,
                 "--fullscreen works only in the window"},
        BadInput{"RecordFpsWithoutRecord", "--headless --record-fps 60", 2,
                 "--record-fps works only with --record"},
        BadInput{"RecordSizeWithoutRecord", "--headless --record-size 640x480", 2,
                 "--record-size works only with --record"},
        BadInput{"RecordFpsZero", "--headless --record s.mkv --record-fps 0", 2, "--record-fps: '0'"},
        BadInput{"RecordFpsFraction", "--headless --record s.mkv --record-fps 60.5", 2,
                 "--record-fps: '60.5'"},
        BadInput{"RecordSizeNotFourByThree", "--headless --record s.mkv --record-size 1920x1080", 2,
                 "--record-size: 1920x1080 is not a 4:3 size"},
        BadInput{"RecordSizeNotASize", "--headless --record s.mkv --record-size big", 2,
                 "--record-size: 'big'"},
        BadInput{"RecordQualityWithoutRecord", "--headless --record-quality 20", 2,
                 "--record-quality works only with --record"},
        BadInput{"RecordQualityPastTheScale", "--headless --record s.mkv --record-quality 52", 2,
                 "--record-quality: '52' is not a whole number from 0 (best) to 51"},
        BadInput{"RecordQualityNegative", "--headless --record s.mkv --record-quality -1", 2,
                 "--record-quality: '-1'"},
        BadInput{"RecordQualityFraction", "--headless --record s.mkv --record-quality 18.5", 2,
                 "--record-quality: '18.5'"},
        BadInput{"RecordSameFileAsWav", "--headless --wav s.wav --record ./s.wav", 2,
                 "--record: './s.wav' is also given to --wav"},
        BadInput{"WavNotWav", "--headless --wav show.flac", 2, "--wav: 'show.flac' does not end in .wav"},
        BadInput{"CaptureInsideFrames", "--headless --frames out --capture-fm out/a.vgm", 2,
                 "--capture-fm: 'out/a.vgm' is inside the --frames folder 'out'"},
        BadInput{"UntilInfinite", "--headless --until inf", 2,
                 "is past the latest stop time, 1000000 seconds"},
        BadInput{"UntilHuge", "--headless --until 1e308", 2, "is past the latest stop time"},
        BadInput{"VgmPastItsCounter", "--headless --until 100000 --capture-fm a.vgm", 2,
                 "a VGM file holds at most 97391 seconds"},
        BadInput{"FromNotBeforeUntil", "--headless --from 20 --until 10", 2,
                 "--from: the start time, 20 s, is not before --until's stop time, 10 s"},
        BadInput{"UntilZero", "--headless --until 0", 2,
                 "--until: a stop time of 0 s ends the run before its first frame; give a later one"},
        BadInput{
            "FromPastTheShowsEnd", "--headless --from 200", 2,
            "--from 200: the show ends before that, at 115.029 s (without --until a run ends once the end "
            "scroller has shown its list); give an earlier time, or --until to run on"},
        BadInput{"FromAtTheShowsEnd", "--headless --from 115.03 --stats", 2,
                 "--from 115.03: the show ends before that, at 115.029 s"},
        BadInput{"AnOptionGivenTwice", "--headless --until 1 --until=2", 2,
                 "--until is given twice ('1' and '2'); give it once"},
        BadInput{"AnOutputGivenThreeTimes", "--wav a.wav --wav b.wav --wav c.wav", 2,
                 "--wav is given 3 times ('a.wav', 'b.wav' and 'c.wav'); give it once"},
        BadInput{"FromInTheWindow", "--from 20", 2, "--from works only with --headless"},
        BadInput{"VersionWithAnArgument", "--version extra", 2, "--version takes no other arguments"},
        BadInput{"RecordUnwritable", "--headless --record /dev/null/show.mkv", 1,
                 "cannot write /dev/null/show.mkv"},
        BadInput{"KeysFileMissing", "--headless --keys @/nonexistent/keys.txt", 2,
                 "--keys: cannot read '/nonexistent/keys.txt': No such file or directory"},
        BadInput{"SaveKeysUnwritable", "--headless --until 0.1 --save-keys /dev/null/keys.txt", 1,
                 "--save-keys: cannot write '/dev/null/keys.txt'"},
        BadInput{"ViewAlone", "--view music", 2, "--view works only with --frames or --record"},
        BadInput{"ViewWithTheSoundOnly", "--wav s.wav --view music", 2,
                 "--view works only with --frames or --record"},
        BadInput{"ViewUnknown", "--frames out --view notes", 2,
                 "--view: 'notes' is none of show, music and scopes"},
        BadInput{"ViewMusicWithRecordSize", "--record s.mkv --record-size 960x720 --view music", 2,
                 "--record-size: the video with --view music is always 1920x1080, not 960x720; leave "
                 "--record-size out"},
        BadInput{"ViewMusicWithTheDosboxCore", "--until 1 --frames out --view music --fm-core dosbox", 2,
                 "--view music: the dosbox FM core cannot give each channel's signal"},
        BadInput{"ViewScopesWithRecordSize", "--record s.mkv --record-size 960x720 --view scopes", 2,
                 "--record-size: the video with --view scopes is always 1920x1080, not 960x720; leave "
                 "--record-size out"},
        BadInput{"ViewScopesWithTheDosboxCore", "--until 1 --frames out --view scopes --fm-core dosbox", 2,
                 "--view scopes: the dosbox FM core cannot give each channel's signal"},
        BadInput{"ScopeWindowTooShort", "--frames out --view scopes --scope-window 10", 2,
                 "--scope-window: '10' is not a whole number of milliseconds from 20 to 100, e.g. 40"},
        BadInput{"ScopeWindowTooLong", "--frames out --view music --scope-window 101", 2,
                 "--scope-window: '101' is not a whole number of milliseconds from 20 to 100"},
        BadInput{"ScopeWindowWithItsUnit", "--frames out --view scopes --scope-window 40ms", 2,
                 "--scope-window: '40ms' is not a whole number of milliseconds"},
        BadInput{"ScopeLineTooWide", "--frames out --view scopes --scope-line 5", 2,
                 "--scope-line: '5' is not a whole number of pixels from 1 to 4, e.g. 2"},
        BadInput{"ScopeLineNone", "--frames out --view scopes --scope-line 0", 2,
                 "--scope-line: '0' is not a whole number of pixels from 1 to 4"},
        BadInput{"ScopeWindowWithoutView", "--frames out --scope-window 30", 2,
                 "--scope-window works only with --view"},
        BadInput{
            "ScopeLineWithTheShowAlone", "--frames out --view show --scope-line 2", 2,
            "--scope-line: the scopes are drawn only with --view music or --view scopes, not --view show"},
        BadInput{"ScopeWindowInTheWindow", "--scope-window 30", 2, "--scope-window works only with --view"}),
    CaseName());

// The music view's own size asked for is no conflict.
TEST_F(CommandLine, TheMusicViewsVideoSizeMayBeAskedFor) {
    const auto video = scratch / "view.mkv";
    // 1920x1080 is refused for a plain recording because it is not 4:3, and any other size, such
    // as 960x720, is refused with the music view. This is the one pairing of the two options that
    // agrees.
    const RunResult result =
        run("--until 0.1 --view music --record-size 1920x1080 --record '" + video.string() + "'");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(video));
}

// Where only the run can tell that the show ends before the start (its keys end it), it says so
// when it gets there and writes nothing, as the page does for such a link.
TEST_F(CommandLine, AStartThatTheKeysEndTheShowBeforeWritesNothing) {
    // All three outputs are asked for at once, so that each can be shown to leave nothing behind.
    const auto wav = scratch / "late.wav";
    const auto frames = scratch / "late-frames";
    // 100 s lies before the normal end at 115.029 s, so the start time alone gives no ground for
    // refusal. The scroller looks at the space bar only at the start of a step of 16 retraces, so
    // a press at 95 s takes effect at the next step, at 95.168 s. That is 87 whole steps before
    // the normal end: 87 * 16 / 70.086 = 19.861 s.
    const RunResult result = run("--from 100 --keys space@95 --wav '" + wav.string() + "' --frames '" +
                                 frames.string() + "' --stems '" + (scratch / "late-stems").string() + "'");
    EXPECT_EQ(result.exitCode, 1);
    // Compares all of stderr, so an extra warning or progress line fails too.
    EXPECT_EQ(
        result.err,
        "gravel-moon: --from 100: the show ends before that with these keys, at 95.168 s; nothing written\n");
    // The frames and stems folders must be absent as well, not merely empty.
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(frames));
    EXPECT_FALSE(fs::exists(scratch / "late-stems"));
}

TEST_F(CommandLine, AFileOutputMakesTheRunHeadless) {
    const auto wav = scratch / "song.wav";
    // Leaves out --headless on purpose: the --wav option alone has to select the run without a
    // window.
    const RunResult result = run("--until 0.5 --wav '" + wav.string() + "'");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(wav));
}

// A cut-short video module (a broken download, a full disk at install) is refused with one line
// before it is loaded, rather than ending the run with a bus error.
TEST_F(CommandLine, RecordingWithADamagedModuleSaysToReinstallIt) {
    // Works on copies, since the module is about to be cut and the built one is needed by other
    // runs. Program and module go into the same folder because the program is expected to name the
    // module that lies beside it.
    const fs::path copy = scratch / "copy";
    fs::create_directories(copy);
    fs::copy_file(GM_BINARY, copy / "gravel-moon");
    const fs::path module = fs::path(GM_BINARY).parent_path() / "gravel-moon-record.so";
    fs::copy_file(module, copy / "gravel-moon-record.so");
    // Keeps the first half. A shared object has its ELF header at the front, so the file still
    // begins like a valid module and only its length gives the damage away.
    fs::resize_file(copy / "gravel-moon-record.so", fs::file_size(module) / 2);
    const fs::path err = scratch / "copy-stderr";
    // `run` always starts GM_BINARY, so the command for the copy is put together here. Streaming
    // an `fs::path` writes it in double quotes, which the shell then takes as its quoting; adding
    // quotes by hand would break it.
    std::ostringstream record;
    record << (copy / "gravel-moon") << " --until 0.2 --record " << (scratch / "x.mkv") << " 2>" << err
           << " </dev/null";
    const int status = std::system(record.str().c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << "status " << status;
    const std::string message = readFile(err);
    // A result of 0 means that the message starts with this text. The check stops after "cut
    // short: " and leaves the details that follow open; the next one picks the line up again at
    // the closing bracket.
    EXPECT_EQ(message.find("gravel-moon: the video module " + (copy / "gravel-moon-record.so").string() +
                           " is damaged (the file is cut short: "),
              0u)
        << message;
    EXPECT_NE(message.find("); reinstall it\n"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_FALSE(fs::exists(scratch / "x.mkv"));
}

// The video encoders live in a module beside the program; a copy of the program without it
// still runs every other output and says what is missing when asked to record.
TEST_F(CommandLine, RecordingWithoutTheModuleSaysWhatIsMissing) {
    // Only the program is copied, so its folder holds no module.
    const fs::path lone = scratch / "lone";
    fs::create_directories(lone);
    fs::copy_file(GM_BINARY, lone / "gravel-moon");
    const fs::path err = scratch / "lone-stderr";
    std::ostringstream record;
    record << (lone / "gravel-moon") << " --until 0.2 --record " << (scratch / "x.mkv") << " 2>" << err
           << " </dev/null";
    const int status = std::system(record.str().c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_NE(readFile(err).find("cannot load the video recording module"), std::string::npos)
        << readFile(err);
    // The fault lies with the module, not the output path, so the message must not send the user
    // looking for another folder.
    EXPECT_EQ(readFile(err).find("choose a folder"), std::string::npos) << readFile(err);
    EXPECT_FALSE(fs::exists(scratch / "x.mkv"));
    // The same lone copy runs again without --record. Its output is thrown away, as only the exit
    // code matters here.
    std::ostringstream plain;
    plain << (lone / "gravel-moon") << " --headless --until 0.2 >/dev/null 2>&1";
    const int plainStatus = std::system(plain.str().c_str());
    EXPECT_EQ(WIFEXITED(plainStatus) ? WEXITSTATUS(plainStatus) : -1, 0);
}

TEST_F(CommandLine, AnUnwritableFramesFolderFailsBeforeTheShowRuns) {
    // The temporary stream closes at the end of this statement, so the file exists before the
    // program starts. A regular file standing where a parent folder is needed makes the system
    // answer "Not a directory", the reason looked for below.
    std::ofstream(scratch / "file") << "x";
    const RunResult result = run("--headless --frames '" + (scratch / "file" / "frames").string() + "'");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot create the frames folder"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Not a directory"), std::string::npos) << result.err;
}

TEST_F(CommandLine, WithoutADisplayTheWindowRunSaysSoAndNamesHeadless) {
    // SDL_VIDEODRIVER is removed along with the display variables, because a driver named there,
    // such as SDL's dummy one, could open a window without any display.
    const RunResult result = run("--until 0.5", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    if (result.exitCode == 0) GM_SKIP_OR_FAIL("a display was found without DISPLAY or WAYLAND_DISPLAY");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no display"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--headless"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// The window host's whole path runs (paced at the wall clock, so keep these short) on the display
// the window tests use; without one the program says "no display".
bool foundNoDisplay(const RunResult& result) {
    // Needs both the exit code and the words, so a window run that fails for another reason is not
    // taken for a missing display and still fails its test.
    return result.exitCode == 1 && result.err.find("no display") != std::string::npos;
}

TEST_F(CommandLine, AWindowRunStopsAtUntilWithExitZero) {
    // The newline in the text searched for below belongs to the check: without it, 21 would also
    // match 210 or 215.
    const RunResult result = run("--until 0.3 --stats", test_machine::windowEnvironment());
    if (foundNoDisplay(result)) GM_SKIP_OR_FAIL(test_machine::noDisplay(result.err));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // 0.3 s at 70.086 Hz: edges 1 to 21 lie before it.
    EXPECT_NE(result.out.find("frames emulated: 21\n"), std::string::npos) << result.out;
}

TEST_F(CommandLine, EscInTheWindowEndsAtOnceWithExitZero) {
    // The stop at 30 s is only a backstop, and would give about 2102 frames. Edge 14 falls at 14 /
    // 70.086 = 0.1998 s, just before the key, and edge 15 at 0.2140 s, so a count of 15 means the
    // run ended at the first edge after the press.
    const RunResult result = run("--until 30 --keys esc@0.2 --stats", test_machine::windowEnvironment());
    if (foundNoDisplay(result)) GM_SKIP_OR_FAIL(test_machine::noDisplay(result.err));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("frames emulated: 15\n"), std::string::npos) << result.out;
}

// Each side is raised on its own, without keeping the proportions: 1000x100 keeps its width of
// 1000 and only the height goes up to 240. The first note is cut off after the comma because the
// rest depends on the desktop of the machine.
TEST_F(CommandLine, AWindowSizeOutsideTheDesktopOrBelowTheMinimumIsFittedWithANote) {
    const struct {
        const char* size;
        const char* note;
    } cases[] = {
        {"5000x3750", "gravel-moon: --window-size 5000x3750 is larger than the desktop, "},
        {"100x75",
         "gravel-moon: --window-size 100x75 is below the smallest window, 320x240; raised to 320x240\n"},
        {"1000x100",
         "gravel-moon: --window-size 1000x100 is below the smallest window, 320x240; raised to 1000x240\n"}};
    for (const auto& c : cases) {
        const RunResult result =
            run(std::string("--until 0.1 --window-size ") + c.size, test_machine::windowEnvironment());
        if (foundNoDisplay(result)) GM_SKIP_OR_FAIL(test_machine::noDisplay(result.err));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // `rfind` with position 0 tries only the start of the string, so this asks whether stderr
        // begins with the note.
        EXPECT_EQ(result.err.rfind(c.note, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

TEST_F(CommandLine, HelpAndVersionExitZero) {
    const RunResult help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    // Not only options: the list also holds a file name, a key combination, a core's name and a
    // default value that the help has to mention.
    for (const char* option :
         {"--headless",    "--keys",        "--until",      "--frames",           "--fullscreen",
          "--window-size", "--scaling",     "--stats",      "--dump-stream",      "index.csv",
          "Ctrl+F5",       "--wav",         "--capture-fm", "--fm-core",          "dosbox",
          "--record",      "--record-size", "--record-fps", "--record-quality Q", "(default 16)"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const RunResult version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    // Compared whole, so the version stands alone on one line. GM_VERSION is a literal joined at
    // compile time.
    EXPECT_EQ(version.out, "gravel-moon " GM_VERSION "\n");
}

TEST_F(CommandLine, AFullHeadlessRunEndsWithExitZero) {
    // Without --until the run has to end by itself. The end scroller repeats until the space bar,
    // so a headless run stops once the list has been shown.
    const RunResult result = run("--headless --stats");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    EXPECT_NE(result.out.find("frames shown: "), std::string::npos) << result.out;
}

TEST_F(CommandLine, UntilStopsAtThatShowTime) {
    const RunResult result = run("--headless --until 2 --stats");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // 2 s at 70.086 Hz: edges 1 to 140 lie before it.
    EXPECT_NE(result.out.find("frames shown: 140\n"), std::string::npos) << result.out;
}

TEST_F(CommandLine, FramesOfTwoRunsAreByteIdentical) {
    const fs::path first = scratch / "first";
    const fs::path second = scratch / "second" / "nested"; // made when missing
    // A space tap ends the title early, so 3 s reach the text plasma's text frames.
    const std::string common = "--headless --until 3 --keys space@1.5 --frames ";
    // ASSERT rather than EXPECT: after a failed run there would be no complete folders to compare.
    ASSERT_EQ(run(common + "'" + first.string() + "'").exitCode, 0);
    ASSERT_EQ(run(common + "'" + second.string() + "'").exitCode, 0);

    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(first)) {
        const fs::path twin = second / entry.path().filename();
        // Checked before the contents, since `readFile` gives an empty string for a missing file
        // and the failure would then look like a difference in bytes.
        ASSERT_TRUE(fs::exists(twin)) << twin;
        EXPECT_EQ(readFile(entry.path()), readFile(twin)) << entry.path().filename();
        ++files;
    }
    // The loop walks only the first folder. Equal counts rule out extra files in the second.
    EXPECT_EQ(files,
              static_cast<size_t>(std::distance(fs::directory_iterator(second), fs::directory_iterator())));

    // Reading the first index is enough, as the loop has already compared it with the second.
    std::istringstream index(readFile(first / "index.csv"));
    std::string line;
    std::getline(index, line);
    EXPECT_EQ(line, "frame,time_s,mode,width,height");
    int64_t frames = 0;
    bool sawText = false;
    while (std::getline(index, line)) {
        ++frames;
        std::istringstream fields(line);
        std::string number, time, mode, width, height;
        std::getline(fields, number, ',');
        std::getline(fields, time, ',');
        std::getline(fields, mode, ',');
        std::getline(fields, width, ',');
        std::getline(fields, height, ',');
        // Frame numbers start at 1 and rise by one per row, so a skipped or repeated frame fails
        // here.
        ASSERT_EQ(std::stoll(number), frames) << line;
        EXPECT_LT(std::stod(time), 3.0) << line;
        if (mode == "text") {
            sawText = true;
            // 80 columns of 9 dots by 50 rows of 8 lines.
            EXPECT_EQ(width + "x" + height, "720x400") << line;
        } else {
            EXPECT_EQ(mode, "graphics") << line;
            EXPECT_EQ(width + "x" + height, "320x200") << line;
        }
    }
    // Without this, a run that never reached text mode would pass with the size check for text
    // frames never made.
    EXPECT_TRUE(sawText);
    EXPECT_EQ(static_cast<size_t>(frames) + 1, files); // the PNGs and index.csv
    EXPECT_TRUE(fs::exists(first / "000001.png"));
}

// A run's keys saved, and the list replayed from its file: the same frames, byte for byte.
TEST_F(CommandLine, SavedKeysReplayTheRun) {
    const fs::path keys = scratch / "keys.txt";
    const fs::path first = scratch / "first";
    const fs::path second = scratch / "second";
    // The odd spelling 15e-1 shows that the saved list holds the parsed time, written as 1.5, and
    // not a copy of the argument. The second key has a hold length, so that form goes through the
    // file too.
    ASSERT_EQ(run("--headless --until 3 --keys space@15e-1,x@2+0.5 --save-keys '" + keys.string() +
                  "' --frames '" + first.string() + "'")
                  .exitCode,
              0);
    const std::string list = readFile(keys);
    EXPECT_EQ(list.rfind("space@1.5", 0), 0u) << list;
    // Keys are separated by commas on the command line but stand on lines of their own in the
    // file.
    EXPECT_NE(list.find("\nx@"), std::string::npos) << list;
    ASSERT_EQ(run("--headless --until 3 --keys '@" + keys.string() + "' --frames '" + second.string() + "'")
                  .exitCode,
              0);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(first)) {
        EXPECT_EQ(readFile(entry.path()), readFile(second / entry.path().filename()))
            << entry.path().filename();
        ++files;
    }
    // Guards against a loop that compared next to nothing: 3 s at 70.086 Hz hold 210 edges.
    EXPECT_GT(files, 200u);
}

TEST_F(CommandLine, DumpStreamPrintsEveryItem) {
    const RunResult result = run("--dump-stream");
    EXPECT_EQ(result.exitCode, 0);
    // One line per item. The number is exact, so it has to change whenever items are added to the
    // stream or taken out; the values themselves are not checked here.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 5330);
}

} // namespace
} // namespace gm
