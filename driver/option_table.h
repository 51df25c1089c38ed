// Every command-line option in one table: its name, its value's placeholder, its help line,
// which runs it applies to and how its value is read into the run's options. The help, the
// "works only in the window / only headless" errors and the parsing all come from here.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/run_options.h"
#include "host/common/pixel_size.h"
#include "host/recorder/record_settings.h"

namespace gm {

// A usage error: the message names the bad argument.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class AppliesTo { Window, Headless, Both, Other };

// The help's heading for the options of one kind of run.
const char* groupName(AppliesTo where);

// What the command line asks for while it is read: the run's options and what is checked
// across options once all are read.
struct Request {
    RunOptions options;
    bool dumpStream = false;
    std::string recordPath;
    std::optional<PixelSize> recordSize;
    int recordFps = 0;
    int recordQuality = kDefaultRecordQuality;
    bool recordAsked = false;
    bool fromAsked = false;
    const char* scopeOption = nullptr; // --scope-window or --scope-line, the first given
    // What the run does otherwise than asked, one line each, for the user before it starts
    // ("--window-size 10x10 is below the smallest window, 320x240; raised to 320x240").
    std::vector<std::string> notes;
};

struct OptionSpec {
    const char* name;        // "--window-size"
    const char* placeholder; // "WxH"; nullptr for a flag
    const char* help;
    AppliesTo where;
    bool writesFiles = false;        // an output: the run is headless
    bool repeatable = false;         // may be given more than once
    const char* worksWith = nullptr; // another option it works only with ("--a or --b": either)
    void (*read)(const std::string& value, Request& request) = nullptr; // throws UsageError
};

std::span<const OptionSpec> optionTable();

// After every option is read: checks across them and the record settings.
void finishRequest(Request& request);

} // namespace gm
