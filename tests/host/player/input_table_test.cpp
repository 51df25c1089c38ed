// The viewer's keys: one table for the window and the page, from which every list of them is
// made, so that the README, --help and the manual page cannot drift from what the hosts do.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "host/control/dom_key_codes.h"
#include "host/player/input_table.h"
#include "host/window/sdl_keys.h"

namespace gm {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

const std::filesystem::path kSourceDir = std::filesystem::path(__FILE__).parent_path() / "../../..";

TEST(InputTable, TheReadmesKeyTableIsTheTables) {
    const std::string readme = readFile(kSourceDir / "README.md");
    const size_t start = readme.find("| Key | In the window | In the web page |");
    ASSERT_NE(start, std::string::npos);
    const size_t end = readme.find("\n\n", start);
    EXPECT_EQ(readme.substr(start, end - start + 1), keyTableMarkdown());
}

TEST(InputTable, HelpAndTheManualListTheWindowsKeysFromIt) {
    const std::string help = commandOutput(std::string(GM_BINARY) + " --help");
    EXPECT_NE(help.find(windowKeysHelp()), std::string::npos) << help;
    const std::string manual = readFile(GM_MANUAL);
    for (const InputHelpRow& row : inputHelp()) {
        if (row.window.empty()) continue;
        // The first word of what it does, as the manual starts it.
        std::string first(row.window.substr(0, row.window.find(' ')));
        first[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(first[0])));
        EXPECT_NE(manual.find(first), std::string::npos) << row.keys;
    }
    EXPECT_EQ(manual.find("@KEYS@"), std::string::npos);
}

TEST(InputTable, EveryBindingHasItsHostsHelpAndEveryHelpRowABinding) {
    std::set<int> bound;
    for (const InputKey& key : inputKeys()) {
        ASSERT_GE(key.help, 0);
        ASSERT_LT(static_cast<size_t>(key.help), inputHelp().size());
        const InputHelpRow& row = inputHelp()[static_cast<size_t>(key.help)];
        EXPECT_EQ(key.window, !row.window.empty()) << row.keys;
        EXPECT_EQ(key.page, !row.page.empty()) << row.keys;
        bound.insert(key.help);
    }
    // Only the show's rows, Space and every other key, have no binding of their own.
    EXPECT_EQ(bound.size(), inputHelp().size() - 2);
    EXPECT_FALSE(bound.contains(0));
    EXPECT_FALSE(bound.contains(static_cast<int>(inputHelp().size()) - 1));
}

// The two hosts differ only where the table says one of them has a key the other lacks.
TEST(InputTable, TheWindowAndThePageAgreeOnEveryKeyBoth) {
    const std::set<std::string_view> pageOnly = {"S", "D", "?"};
    const std::set<std::string_view> windowOnly = {"Alt+Enter, F11", "Ctrl+F5"};
    for (const DomKeyCode& code : domKeyCodes()) {
        for (const HeldModifiers held : {HeldModifiers{}, HeldModifiers{.shift = true},
                                         HeldModifiers{.alt = true}, HeldModifiers{.ctrl = true}}) {
            for (const bool repeat : {false, true}) {
                const InputDecision window = inputFor(InputHost::Window, code.key, held, true, repeat);
                const InputDecision page = inputFor(InputHost::Page, code.key, held, true, repeat);
                if (window.kind == page.kind && window.key == page.key) continue;
                const InputDecision& acting = window.kind == InputDecision::Kind::Act ? window : page;
                ASSERT_EQ(acting.kind, InputDecision::Kind::Act) << code.code;
                const std::string_view row = inputHelp()[static_cast<size_t>(acting.key->help)].keys;
                EXPECT_TRUE((&acting == &window ? windowOnly : pageOnly).contains(row))
                    << code.code << " " << row;
            }
        }
    }
}

// The page's DOM key codes and the window's SDL scancodes reach the same PC keys.
TEST(DomKeyCodes, NameKeysTheWindowHasTooAndReadBack) {
    std::set<std::pair<uint8_t, bool>> window;
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl)
        if (const std::optional<ScanCode> code = set1ScanCode(static_cast<SDL_Scancode>(sdl)))
            window.insert({code->make, code->extended});
    std::set<std::pair<uint8_t, bool>> page;
    for (const DomKeyCode& code : domKeyCodes()) {
        EXPECT_TRUE(window.contains({code.key.make, code.key.extended})) << code.code;
        EXPECT_TRUE(page.insert({code.key.make, code.key.extended}).second) << code.code << " repeats a key";
        const std::optional<std::string_view> name = scanCodeName(code.key);
        ASSERT_TRUE(name.has_value()) << code.code;
        EXPECT_EQ(scanCodeNamed(*name), code.key) << code.code;
        EXPECT_EQ(domKeyCode(code.code), code.key);
    }
    EXPECT_GE(page.size(), 100u);
    EXPECT_EQ(domKeyCode("KeyK"), scanCodeNamed("k"));
    EXPECT_EQ(domKeyCode("ArrowLeft"), scanCodeNamed("left"));
    EXPECT_FALSE(domKeyCode("NoSuchKey").has_value());
}

} // namespace
} // namespace gm
