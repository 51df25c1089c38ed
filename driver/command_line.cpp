/*
 * Turns the process arguments into a Request and hands it to the headless or the window host.
 * CLI11 only collects the strings given; which options apply, and how often one may be given, is
 * decided here against the rows of optionTable(). OptionValues carries the strings from
 * registration to reading, and its two vectors share the table's index, so all three must stay in
 * the same order. A usage error ends the run before a host starts, and the exit code of whichever
 * path was taken passes through a last check of standard output.
 */
#include "driver/command_line.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/data_stream.h"
#include "driver/option_table.h"
#include "driver/run_options.h"
#include "host/common/stop_signals.h"
#include "host/player/input_table.h"

namespace gm {

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitClosedPipe = 128 + SIGPIPE; // as the shell reports a program a closed pipe ended

// After the options: the window's keys (from the input table), then these.
constexpr const char* kFooter =
    R"(--keys, --save-keys, --until and --fm-core work in the window and headless; --fullscreen, --window-size
and --scaling only in the window; --frames, --wav, --stems, --capture-fm and --record make the
run headless (no --headless needed). Giving one where it does not apply is a usage error.

--keys LIST: comma-separated NAME@SECONDS or NAME@SECONDS+HOLD, in show time from the start:
  "space@12.5" taps space (held 0.1 s) at 12.5 s, "space@12.5+3" holds it 3 s. Names: space,
  esc, enter, tab, backspace, a-z, 0-9, f1-f12, up, down, left, right, home, end, pageup,
  pagedown, insert, delete, shift, ctrl, alt, rshift, rctrl, ralt and the punctuation keys
  (minus, equals, comma, period, slash, semicolon, apostrophe, grave, backslash, leftbracket,
  rightbracket), the keypad's kp0-kp9, kpenter and the rest. Times are numbers as --until
  takes them (1e1 is 10 s). --keys @FILE reads the list from a file, entries separated by
  commas or line breaks, # starting a comment. A scripted esc ends the show, as in the window.
--save-keys FILE: the run's key events, typed or scripted, as such a list, each at the show
  time at which it reached the show: --keys @FILE replays the run frame for frame.

--frames DIR: DIR/000001.png, 000002.png, ... (every shown frame, native size, indexed colour)
  and DIR/index.csv: a header line "frame,time_s,mode,width,height", then one line per frame.
--wav FILE: the whole run's sound, 16-bit PCM, 48 kHz, mono.
--stems DIR: each FM channel's sound as DIR/channel-N.wav, as --wav writes the mix; a channel
  silent the whole run gets no file (one line on standard error names them).
--capture-fm FILE: every FM register write with its time, from the chip's power-on state:
  FILE.vgm (VGM 1.71, YM3812, 44.1 kHz waits) or FILE.dro (DOSBox raw OPL, version 2.0).
A headless run without --until ends after the end scroller has shown its list once, or where
a scripted esc ends it; with --until it runs until that show time.

--record FILE: the show as a video with its sound, by the file's extension: .mkv (H.264 and
  FLAC) or .mp4 (H.264 and AAC), 48 kHz, picture and sound in step from show time 0 to the
  end. Every shown frame at its own time (the VGA's 70.086 Hz); --record-fps N gives a constant
  N frames a second instead, each showing the frame on screen at that moment. Scaled sharply
  to --record-size WxH, a 4:3 size with even sides (default 1440x1080). On a terminal a
  progress line on standard error shows the show time done and the speed.

Every output file is written under a temporary name beside it and takes its name only when it
is whole: a run that fails leaves the old file as it was. Ctrl+C, SIGTERM and SIGHUP stop the
show at its next frame and finish every output as a shorter whole file; a second one ends the
program at once, with no output written.

Exit codes: 0 the show ended (its end, Esc, window closed, --until); 1 a run-time failure
(no display, an output that cannot be written); 2 a usage error; 130, 143 or 129 stopped by
SIGINT, SIGTERM or SIGHUP (the outputs end where the show stopped).)";

// The values CLI11 reads for each option of the table, in its order: every value given, also of
// an option that takes one (given twice, it is refused in the program's own words).
struct OptionValues {
    // options[i] is the CLI11 option made for row i of the table. The CLI::App owns these objects,
    // so it must outlive this struct's use.
    std::vector<CLI::Option*> options;
    // given[i] is the vector CLI11 fills for row i. It stays empty for a flag, which is registered
    // without a target.
    std::vector<std::vector<std::string>> given;
};

void addOptions(CLI::App& app, OptionValues& values) {
    const std::span<const OptionSpec> table = optionTable();
    // Sized before the loop because add_option keeps a reference to given[i]; growing the vector
    // afterwards would move the elements and leave CLI11 writing to freed memory.
    values.given.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const OptionSpec& spec = table[i];
        CLI::Option* option = nullptr;
        if (spec.placeholder == nullptr) {
            option = app.add_flag(spec.name, spec.help);
        } else {
            // A vector target would otherwise swallow the arguments that follow. With extra
            // arguments off, one occurrence takes one value, and giving the option again appends
            // another.
            option = app.add_option(spec.name, values.given[i], spec.help)->allow_extra_args(false);
        }
        if (spec.placeholder != nullptr) option->type_name(spec.placeholder);
        option->group(groupName(spec.where));
        values.options.push_back(option);
    }
}

// Reads what was given, in the table's order, after checking that each option applies to the
// run it is given for.
Request readRequest(const OptionValues& values) {
    const std::span<const OptionSpec> table = optionTable();
    // Asks CLI11's count and not the given vector, since a flag stores no string there.
    const auto given = [&](size_t i) { return values.options[i]->count() > 0; };
    const auto givenNamed = [&](std::string_view name) {
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].name == name) return given(i);
        return false;
    };
    // "--a or --b": either is given.
    const auto givenAnyOf = [&](std::string_view names) {
        // For "--a or --b" the first find gives 3, so "--a" is looked up; the next name starts at
        // 3 + 4 = 7. There find returns npos, and substr clamps the huge length to the rest,
        // "--b".
        for (size_t at = 0;;) {
            const size_t end = names.find(" or ", at);
            if (givenNamed(names.substr(at, end - at))) return true;
            if (end == std::string_view::npos) return false;
            at = end + 4;
        }
    };
    for (size_t i = 0; i < table.size(); ++i) {
        const std::vector<std::string>& repeats = values.given[i];
        // Flags pass here however often they are given, as their vector is empty.
        if (table[i].repeatable || repeats.size() < 2) continue;
        std::string list;
        // Builds the quoted list for the message: two values read 'a' and 'b', three read 'a', 'b'
        // and 'c'.
        for (size_t v = 0; v < repeats.size(); ++v)
            list += (v == 0 ? "'" : v + 1 == repeats.size() ? " and '" : ", '") + repeats[v] + "'";
        throw UsageError(
            std::string(table[i].name) + " is given " +
            (repeats.size() == 2 ? std::string("twice") : std::to_string(repeats.size()) + " times") + " (" +
            list + "); give it once");
    }
    Request request;
    // A run that writes files is a headless run, whether or not --headless was given.
    bool headless = givenNamed("--headless");
    // Must be settled over the whole table before the checks below: a file-writing option in a
    // late row also rules out a window option in an earlier one.
    for (size_t i = 0; i < table.size(); ++i) headless = headless || (given(i) && table[i].writesFiles);
    for (size_t i = 0; i < table.size(); ++i) {
        const OptionSpec& spec = table[i];
        if (!given(i)) continue;
        // Checked ahead of the window and headless rules, so a missing companion option is the
        // fault reported when both apply.
        if (spec.worksWith != nullptr && !givenAnyOf(spec.worksWith))
            throw UsageError(std::string(spec.name) + " works only with " + spec.worksWith);
        if (spec.where == AppliesTo::Window && headless)
            throw UsageError(std::string(spec.name) + " works only in the window, not in a headless run");
        if (spec.where == AppliesTo::Headless && !headless)
            throw UsageError(std::string(spec.name) + " works only with --headless");
    }
    // A second pass, so no value is read until every given option has passed the checks. Values
    // are applied in table order, not command-line order; repeats of one option keep the order
    // they were typed in.
    for (size_t i = 0; i < table.size(); ++i) {
        if (!given(i)) continue;
        if (table[i].placeholder == nullptr) {
            table[i].read({}, request);
            continue;
        }
        for (const std::string& value : values.given[i]) table[i].read(value, request);
    }
    finishRequest(request);
    // Stored last, so the value worked out above is the one that stands.
    request.options.headless = headless;
    return request;
}

} // namespace

namespace {

// Everything printed on standard output must have reached it: a closed pipe ends the program
// quietly with the shell's code for it, any other failure is an error.
int finishStandardOutput(int exitCode) {
    // ferror also catches a write that failed earlier, which a successful final flush would not
    // show.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return exitCode;
    // Saved at once, because the fprintf below may change errno.
    const int error = errno;
    if (error == EPIPE) return kExitClosedPipe;
    std::fprintf(stderr, "gravel-moon: cannot write to standard output: %s\n", std::strerror(error));
    return 1;
}

int runRequest(int argc, char** argv) {
    CLI::App app{
        "Gravel Moon: a self-running DOS demo intro, re-created. Runs in a window with sound by default.",
        "gravel-moon"};
    app.footer(windowKeysHelp() + "\n" + kFooter);
    app.set_version_flag("--version", std::string("gravel-moon ") + GM_VERSION);
    // Lets unknown arguments through the parse; they are refused further down in the program's own
    // words.
    app.allow_extras();
    OptionValues values;
    addOptions(app, values);

    // CallForHelp and CallForVersion derive from ParseError, so their handlers must come before
    // it, or asking for help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::CallForVersion&) {
        // The program name and --version make argc 2; anything more is refused.
        if (argc > 2) {
            std::fprintf(stderr,
                         "gravel-moon: --version takes no other arguments (see gravel-moon --help)\n");
            return kExitUsage;
        }
        std::printf("gravel-moon %s\n", GM_VERSION);
        return 0;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "gravel-moon: %s (see gravel-moon --help)\n", error.what());
        return kExitUsage;
    }

    Request request;
    try {
        // Looked at before the option values, so a mistyped option is reported ahead of faults in
        // the others.
        const std::vector<std::string> extras = app.remaining();
        if (!extras.empty()) {
            const std::string& first = extras.front();
            throw UsageError(first.starts_with("-") ? "unknown option '" + first + "'"
                                                    : "unexpected argument '" + first + "'");
        }
        request = readRequest(values);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "gravel-moon: %s (see gravel-moon --help)\n", error.what());
        return kExitUsage;
    }

    // Notes go to standard error, which keeps them out of the numbers --dump-style output puts on
    // standard output.
    for (const std::string& note : request.notes) std::fprintf(stderr, "gravel-moon: %s\n", note.c_str());
    if (request.dumpStream) {
        for (int16_t item : sections::kStream) std::printf("%d\n", item);
        return 0;
    }
    // Reached only when a show will run; help, version, usage errors and the stream dump return
    // earlier with signal handling untouched.
    installStopSignals();
    return request.options.headless ? runHeadless(request.options) : runWindow(request.options);
}

} // namespace

// Wrapping the call here covers all of runRequest's returns, so help text or a stream dump that
// could not be written changes the exit code too.
int runCommandLine(int argc, char** argv) { return finishStandardOutput(runRequest(argc, argv)); }

} // namespace gm
