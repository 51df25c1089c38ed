// The manual page and the bash completion are made from the option table at build time; here
// both are held against what --help prints, so neither can lose or gain an option.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

std::string output(const std::string& command) {
    std::string text;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
}

struct HelpOption {
    std::vector<std::string> names; // "-h", "--help"
    std::string placeholder;        // "WxH"; empty for a flag
};

// The options as --help lists them: an indented line starting with a dash, the names (comma
// separated), maybe a placeholder, then the help text after a gap.
std::vector<HelpOption> helpOptions() {
    std::vector<HelpOption> options;
    for (const std::string& line : lines(output("'" GM_BINARY "' --help"))) {
        if (!line.starts_with("  -")) continue;
        std::istringstream left(line.substr(2, line.find("  ", 2) - 2));
        std::string names;
        left >> names;
        HelpOption option;
        std::istringstream split(names);
        for (std::string name; std::getline(split, name, ',');) option.names.push_back(name);
        left >> option.placeholder;
        if (option.placeholder == "...") option.placeholder.clear();
        options.push_back(option);
    }
    return options;
}

// What the completion offers for the words after the program's name, the last being completed.
std::set<std::string> completions(const std::vector<std::string>& words) {
    std::string command =
        "bash -c 'source \"$1\"; shift; COMP_WORDS=(gravel-moon \"$@\"); "
        "COMP_CWORD=$#; _gravel_moon 2>/dev/null; printf \"%s\\n\" \"${COMPREPLY[@]}\"' _ '" GM_COMPLETION
        "'";
    for (const std::string& word : words) command += " '" + word + "'";
    std::set<std::string> offered;
    for (const std::string& line : lines(output(command)))
        if (!line.empty()) offered.insert(line);
    return offered;
}

// Each option entry of the manual page (the line after .TP) as plain text: "--window-size WxH".
std::set<std::string> manualEntries() {
    std::ifstream in(GM_MANUAL, std::ios::binary);
    const std::string manual(std::istreambuf_iterator<char>(in), {});
    std::set<std::string> entries;
    const std::vector<std::string> all = lines(manual);
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i] != ".TP") continue;
        std::string plain;
        const std::string& entry = all[i + 1];
        for (size_t j = 0; j < entry.size(); ++j) {
            if (entry.compare(j, 2, "\\-") == 0) {
                plain += '-';
                ++j;
            } else if (entry.compare(j, 2, "\\f") == 0) {
                j += 2;
            } else {
                plain += entry[j];
            }
        }
        entries.insert(plain);
    }
    return entries;
}

std::string entryFor(const HelpOption& option) {
    std::string entry;
    for (const std::string& name : option.names) entry += (entry.empty() ? "" : ", ") + name;
    return option.placeholder.empty() ? entry : entry + " " + option.placeholder;
}

TEST(ManualAndCompletion, HelpListsTheOptionsOfTheTable) {
    const std::vector<HelpOption> options = helpOptions();
    // A parse that finds nothing would make the checks below pass vacuously.
    ASSERT_GT(options.size(), 10u);
    EXPECT_EQ(entryFor(options.front()), "-h, --help");
}

TEST(ManualAndCompletion, EveryOptionOfTheHelpHasItsEntryInTheManualPage) {
    const std::set<std::string> entries = manualEntries();
    for (const HelpOption& option : helpOptions())
        EXPECT_TRUE(entries.contains(entryFor(option))) << entryFor(option) << " is not in the manual page";
}

TEST(ManualAndCompletion, TheCompletionOffersExactlyTheOptionsOfTheHelp) {
    std::set<std::string> names;
    for (const HelpOption& option : helpOptions()) names.insert(option.names.begin(), option.names.end());
    EXPECT_EQ(completions({""}), names);
    EXPECT_EQ(completions({"--rec"}),
              (std::set<std::string>{"--record", "--record-size", "--record-fps", "--record-quality"}));
}

// An option whose placeholder lists its choices ("sharp|nearest") completes to those choices.
TEST(ManualAndCompletion, ChoicesCompleteToTheWordsOfThePlaceholder) {
    int withChoices = 0;
    for (const HelpOption& option : helpOptions()) {
        if (option.placeholder.find('|') == std::string::npos) continue;
        ++withChoices;
        std::set<std::string> choices;
        std::istringstream split(option.placeholder);
        for (std::string word; std::getline(split, word, '|');) choices.insert(word);
        EXPECT_EQ(completions({option.names.back(), ""}), choices) << option.names.back();
    }
    EXPECT_GT(withChoices, 0);
}

TEST(ManualAndCompletion, FoldersCompleteForDirAndFilesForFile) {
    ScratchFolder folder;
    fs::create_directory(folder / "frames");
    std::ofstream(folder / "show.mkv") << "x";
    const std::string prefix = (folder / "").string();
    EXPECT_EQ(completions({"--frames", prefix}), (std::set<std::string>{prefix + "frames"}));
    EXPECT_EQ(completions({"--record", prefix}),
              (std::set<std::string>{prefix + "frames", prefix + "show.mkv"}));
    EXPECT_TRUE(completions({"--until", ""}).empty());
}

} // namespace
} // namespace gm
