/*
 * Checks that a damaged video module is recognised from its bytes and reported in words. The built
 * module is read once, and a whole, shortened or altered copy is written to a scratch folder for
 * each case. The same copy then goes through both entry points: moduleFileProblem, which returns
 * the problem as text or an empty string, and checkModuleFile, which throws with that text inside
 * its message.
 */
#include "host/recorder/module_file_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

const fs::path kModule = fs::path(GM_BINARY).parent_path() / "gravel-moon-record.so";

// A file that cannot be opened gives an empty vector, which the size assertion in the test turns
// into a failure.
std::vector<char> moduleBytes() {
    std::ifstream in(kModule, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built module, whole and cut short at points that hit each part the headers point at.
TEST(ModuleFileCheck, AcceptsTheWholeModuleAndFindsEveryCutOrDamage) {
    const std::vector<char> whole = moduleBytes();
    // Keeps the 32 and 64 byte cases real cuts, and stops before whole.size() - 1 could wrap
    // around on an empty file.
    ASSERT_GT(whole.size(), 4096u) << kModule;
    struct Case {
        const char* name;
        size_t keep;         // bytes kept from the start
        int spoilFirstByte;  // 1: the ELF magic is broken
        const char* problem; // the start of the problem; empty: none
    };
    const Case cases[] = {
        {"whole", whole.size(), 0, ""},
        {"empty", 0, 0, "the file is cut short: 0 bytes"},
        {"half an ELF header", 32, 0, "the file is cut short: 32 bytes"},
        {"the ELF header alone", 64, 0, "the file is cut short: 64 bytes"},
        {"half the file", whole.size() / 2, 0, "the file is cut short"},
        {"one byte short", whole.size() - 1, 0, "the file is cut short"},
        {"not ELF", whole.size(), 1, "it is not an ELF file"},
    };
    const ScratchFolder scratch;
    for (const Case& c : cases) {
        const fs::path copy = scratch / (std::string(c.name) + ".so");
        {
            // The inner block closes the stream, so the bytes are flushed to disk before the copy
            // is checked.
            std::ofstream out(copy, std::ios::binary);
            std::vector<char> bytes(whole.begin(), whole.begin() + static_cast<long>(c.keep));
            if (c.spoilFirstByte != 0) bytes[0] = 'X';
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const std::string problem = moduleFileProblem(copy);
        // Only the start is compared, since the byte counts of the larger cuts depend on the
        // build.
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << c.name << ": " << problem;
        // An empty expected start matches any text, so the whole module needs its own check that
        // no problem came back.
        if (*c.problem == 0) {
            EXPECT_TRUE(problem.empty()) << c.name << ": " << problem;
            EXPECT_NO_THROW(checkModuleFile(copy));
        } else {
            try {
                checkModuleFile(copy);
                ADD_FAILURE() << c.name << " passed";
            } catch (const RecorderModuleDamaged& e) {
                EXPECT_EQ(std::string(e.what()), "the video module " + copy.string() + " is damaged (" +
                                                     problem + "); reinstall it");
            }
        }
    }
    EXPECT_EQ(moduleFileProblem(scratch / "missing.so"), "")
        << "a missing module is for the loader to report";
}

} // namespace
} // namespace gm
