/*
 * Keeps the credits as a compile-time table in reading order and serves it two ways: copied back
 * to front into the scroller's list, and searched for the name above a role line. The static
 * assertions tie the fixed positions and lengths used here to the table, so an edit that moves the
 * greetings or the role lines stops the build. The views handed out point into string literals and
 * stay valid for the whole run.
 */
#include "scenes/text/credit_lines.h"

#include <algorithm>
#include <cstddef>

namespace gm {

namespace {

constexpr size_t kGreetingCount = 40;
constexpr size_t kFirstGreeting = 14; // reading position of the first group name
constexpr size_t kLongestLine = 49;

// In reading order, top to bottom.
constexpr std::array<std::string_view, kCreditLineCount> kReadingOrder = {
    "You have been watching",
    "---",
    "Gravel Moon 64k",
    "---",
    "              Tarn-Vey",
    "Code..................",
    "              Tarn-Vey",
    "Graphics..............",
    "              Tarn-Vey",
    "Music.................",
    "---",
    "Quell Sound System v1.3 by Tarn-Vey / MOC",
    "---",
    "Greetings in alphabetical order:",
    "AMBERLOOM COLLECTIVE",
    "ASHEN TRELLIS",
    "BASALT ORCHARD",
    "BRINEWICK LABS",
    "CINDERFERN",
    "COPPER HERONS",
    "DRIFTQUILL",
    "DUSKWATER SIGNAL",
    "EMBERKNOT",
    "FENNEL AND FATHOM",
    "FROSTGLASS UNION",
    "GLOAMING TIDES",
    "GRANITE LULLABY",
    "HALFMOON TINKERS",
    "HOLLOW SPINDLE",
    "IRONMOSS",
    "JUNIPER WIRE",
    "KELPWORKS",
    "LANTERN FOUNDRY",
    "LICHEN PARADE",
    "MARROW AND MICA",
    "MOTHLIGHT ENSEMBLE",
    "NETTLEBLOOM",
    "NIGHTJAR ASSEMBLY",
    "OBSIDIAN KITES",
    "OCHRE PENDULUM",
    "PEWTER GALLEON",
    "QUARTZ MERIDIAN",
    "QUILLSTONE",
    "RUSTED ASTROLABE",
    "SALTMARSH CODERS",
    "SLATE CATHEDRAL",
    "TALLOW AND TIN",
    "THISTLE VECTOR",
    "UMBER SEXTANT",
    "VELVET DYNAMO",
    "WILLOWGATE",
    "WREN AND RIVET",
    "YARROW CIRCUIT",
    "ZINC LAGOON",
    "---",
    "This intro is dedicated to",
    "gLiMmErOx / MOC",
    "for all the nights under a gravel moon.",
    "(MOC still codes in the dark, as ever)",
};

constexpr bool allFitTheScreen() {
    for (std::string_view line : kReadingOrder)
        if (line.size() > kLongestLine) return false;
    return true;
}

constexpr bool greetingsAreUpperCaseInOrder() {
    for (size_t i = kFirstGreeting; i < kFirstGreeting + kGreetingCount; ++i) {
        for (char c : kReadingOrder[i])
            if (c >= 'a' && c <= 'z') return false;
        // Strict order by character code, so two equal names fail just as two swapped ones do. The
        // first name is not compared, since the line before it is the heading.
        if (i > kFirstGreeting && !(kReadingOrder[i - 1] < kReadingOrder[i])) return false;
    }
    return true;
}

// A role line and the handle line above it are the same length, so both centre to one column.
constexpr bool rolesLineUp() {
    // Positions of the Code, Graphics and Music lines, each with its handle at role - 1. For 22
    // characters creditColumn gives 40 - 11 = 29.
    for (size_t role : {size_t{5}, size_t{7}, size_t{9}})
        if (kReadingOrder[role].size() != 22 || kReadingOrder[role - 1].size() != 22 ||
            !kReadingOrder[role - 1].ends_with("Tarn-Vey"))
            return false;
    return true;
}

static_assert(allFitTheScreen());
static_assert(greetingsAreUpperCaseInOrder());
static_assert(rolesLineUp());
static_assert(kReadingOrder[kFirstGreeting - 1] == "Greetings in alphabetical order:");
static_assert(kReadingOrder[kFirstGreeting + kGreetingCount] == "---");

} // namespace

void fillCreditLines(std::array<std::string_view, kCreditLineCount>& creditLines) {
    for (int16_t index = kCreditLineCount - 1; index >= 0; --index)
        creditLines[static_cast<size_t>(index)] =
            kReadingOrder[static_cast<size_t>(kCreditLineCount - 1 - index)];
}

// A role's line is the role word filled up with full stops; the handle stands on the line above.
std::string_view creditedHandle(std::string_view role) {
    for (size_t i = 1; i < kReadingOrder.size(); ++i) {
        const std::string_view line = kReadingOrder[i];
        // The length test comes first so that line[role.size()] exists. A full stop must follow at
        // once: "Code" matches, "Cod" does not.
        if (!role.empty() && line.size() > role.size() && line.starts_with(role) &&
            line[role.size()] == '.') {
            const std::string_view handle = kReadingOrder[i - 1];
            return handle.substr(std::min(handle.find_first_not_of(' '), handle.size()));
        }
    }
    return {};
}

} // namespace gm
