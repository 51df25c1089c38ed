/*
 * Checks the table of closing credits that fillCreditLines fills, which is read from the highest
 * index down to 0. Fixed texts are compared by index, while the greetings, role lines and closing
 * block are checked by their order, layout or shape. creditColumn links the table to its place on
 * the screen, and creditedHandle is tested as a lookup by role word.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "scenes/text/credit_lines.h"
#include "scenes/text/end_scroller.h"

namespace gm {
namespace {

// The array holds views, which do not own their characters, and is filled afresh for each test.
class CreditLines : public ::testing::Test {
  protected:
    CreditLines() { fillCreditLines(lines); }
    std::array<std::string_view, kCreditLineCount> lines{};
};

// Stored back to front: index 58 is read first.
TEST_F(CreditLines, FixedLinesSitAtTheirIndices) {
    const std::vector<std::pair<size_t, std::string_view>> cases = {
        {58, "You have been watching"},
        {57, "---"},
        {56, "Gravel Moon 64k"},
        {55, "---"},
        {53, "Code.................."},
        {51, "Graphics.............."},
        {49, "Music................."},
        {48, "---"},
        {47, "Quell Sound System v1.3 by Tarn-Vey / MOC"},
        {46, "---"},
        {45, "Greetings in alphabetical order:"},
        {4, "---"},
        {2, "gLiMmErOx / MOC"},
    };
    for (const auto& [index, text] : cases) EXPECT_EQ(lines[index], text) << "index " << index;
}

TEST_F(CreditLines, EveryLineFitsAndIsFilled) {
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].empty()) << i;
        // A line of 49 characters starts at column 16 and ends at 64, within the 80 columns.
        EXPECT_LE(lines[i].size(), 49u) << i;
    }
}

TEST_F(CreditLines, FortyUpperCaseGreetingsInAlphabeticalOrder) {
    std::set<std::string_view> seen;
    for (size_t i = 44; i >= 5; --i) {
        const std::string_view name = lines[i];
        // Rejecting lower case, rather than demanding upper case, lets digits, spaces and
        // punctuation through.
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return std::islower(c) != 0; }))
            << name;
        // Index 44 is the first greeting; the line read before it, 45, is the heading and takes no
        // part in the order.
        if (i < 44) {
            EXPECT_LT(lines[i + 1], name);
        }
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 40u);
}

// Each handle line ends in the column of its role line's last full stop.
TEST_F(CreditLines, HandlesLineUpWithTheirRoles) {
    for (size_t role : {53u, 51u, 49u}) {
        // The handle is stored one index higher, so it is read first and stands above its role.
        // Its 14 spaces and 8 letters match the role line's 22 characters.
        const std::string_view handle = lines[role + 1];
        ASSERT_EQ(handle.size(), 22u);
        ASSERT_EQ(lines[role].size(), 22u);
        EXPECT_EQ(handle, std::string(14, ' ') + "Tarn-Vey");
        // The role word, then only full stops.
        EXPECT_EQ(lines[role].find_last_not_of('.') + 1, lines[role].find_first_of('.'));
        // Compares the column just past each line's end: 29 + 22 = 51 for both.
        EXPECT_EQ(static_cast<size_t>(creditColumn(handle.size())) + handle.size(),
                  static_cast<size_t>(creditColumn(lines[role].size())) + lines[role].size());
    }
}

// The handle comes back without its padding. A partial word such as "Mus", the greetings heading's
// first word and an empty role all give an empty result.
TEST(CreditedHandle, IsTheHandleAboveTheRoleLine) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Code", "Tarn-Vey"}, {"Graphics", "Tarn-Vey"}, {"Music", "Tarn-Vey"},
        {"Mus", ""},          {"Greetings", ""},        {"", ""},
    };
    for (const auto& [role, handle] : cases) EXPECT_EQ(creditedHandle(role), handle) << role;
}

TEST_F(CreditLines, DedicationBlockCloses) {
    EXPECT_FALSE(lines[3].empty());
    EXPECT_FALSE(lines[1].empty());
    EXPECT_EQ(lines[0].front(), '(');
    EXPECT_EQ(lines[0].back(), ')');
}

} // namespace
} // namespace gm
