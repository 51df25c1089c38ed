// Build-time tool: writes the manual page and the bash completion from the option table, so
// both list exactly the options that --help lists, and the manual's keys from the input table.
//
//   gm_make_docs manual TEMPLATE OUT VERSION   the template with @OPTIONS@, @KEYS@ and @VERSION@
//                                              filled in
//   gm_make_docs completion OUT
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/option_table.h"
#include "host/player/input_table.h"

namespace {

using gm::AppliesTo;
using gm::OptionSpec;

// The options the command line adds beside the table's.
constexpr OptionSpec kBuiltIn[] = {
    {"--help", nullptr, "Print the help and exit", AppliesTo::Other},
    {"--version", nullptr, "Print the version and exit", AppliesTo::Other},
};

// Their one-letter forms.
constexpr std::string_view kShortHelp = "-h";

std::vector<OptionSpec> allOptions() {
    std::vector<OptionSpec> all(gm::optionTable().begin(), gm::optionTable().end());
    all.insert(all.end(), std::begin(kBuiltIn), std::end(kBuiltIn));
    return all;
}

// Text for roff: backslashes escaped, a hyphen that starts a word or follows one written as a
// minus sign (option names), and a line never starting with a control character.
std::string roff(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == '(';
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && wordStart) {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// A key's name for roff: the arrows, the ellipsis, the dash and the times sign as its glyphs.
std::string roffKeys(std::string_view keys) {
    constexpr std::pair<std::string_view, std::string_view> kGlyphs[] = {
        {"\u2190", "\\(<-"}, {"\u2192", "\\(->"}, {"\u2191", "\\(ua"}, {"\u2193", "\\(da"},
        {"\u2026", "..."},   {"\u2014", "\\(em"}, {"\u00d7", "\\(mu"}};
    std::string out = roff(keys);
    for (const auto& [glyph, name] : kGlyphs)
        for (size_t at = out.find(glyph); at != std::string::npos; at = out.find(glyph, at + name.size()))
            out.replace(at, glyph.size(), name);
    return out;
}

// The window's keys, as --help lists them.
std::string keysSection() {
    std::string out;
    for (const gm::InputHelpRow& row : gm::inputHelp()) {
        if (row.window.empty()) continue;
        std::string keys(row.keys);
        if (const size_t page = keys.find(" (a tap"); page != std::string::npos) keys.resize(page);
        std::string text(row.window);
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        out += ".TP\n.B " + roffKeys(keys) + "\n" + roffKeys(text) + ".\n";
    }
    return out;
}

std::string optionsSection() {
    const std::vector<OptionSpec> options = allOptions();
    std::vector<AppliesTo> groups;
    for (const OptionSpec& spec : options)
        if (std::find(groups.begin(), groups.end(), spec.where) == groups.end()) groups.push_back(spec.where);
    std::ostringstream out;
    for (AppliesTo group : groups) {
        out << ".SS " << roff(gm::groupName(group)) << "\n";
        for (const OptionSpec& spec : options) {
            if (spec.where != group) continue;
            out << ".TP\n";
            if (std::string_view(spec.name) == "--help") out << "\\fB" << roff(kShortHelp) << "\\fR, ";
            out << "\\fB" << roff(spec.name) << "\\fR";
            if (spec.placeholder != nullptr) out << " \\fI" << roff(spec.placeholder) << "\\fR";
            out << "\n" << roff(spec.help) << ".\n";
            if (spec.writesFiles) out << "Makes the run headless.\n";
            if (spec.worksWith != nullptr) out << "Works only with " << roff(spec.worksWith) << ".\n";
        }
    }
    return out.str();
}

std::string replaced(std::string text, std::string_view mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

// Words for a value's completion from its placeholder: "sharp|nearest" gives the choices, DIR
// folders, FILE files; any other value is typed by hand.
std::string valueCompletion(std::string_view placeholder) {
    if (placeholder == "DIR") return "compopt -o filenames; mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")";
    if (placeholder == "FILE")
        return "compopt -o filenames; mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")";
    if (placeholder.find('|') == std::string_view::npos) return "COMPREPLY=()";
    std::string words(placeholder);
    for (char& c : words)
        if (c == '|') c = ' ';
    return "mapfile -t COMPREPLY < <(compgen -W '" + words + "' -- \"$cur\")";
}

std::string completion() {
    std::ostringstream out;
    std::string names;
    out << "# bash completion for gravel-moon; made from the program's option table.\n"
           "_gravel_moon() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
           "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    case $prev in\n";
    for (const OptionSpec& spec : allOptions()) {
        names += std::string(names.empty() ? "" : " ") + spec.name;
        if (spec.placeholder != nullptr)
            out << "    " << spec.name << ")\n        " << valueCompletion(spec.placeholder)
                << "\n        return\n"
                << "        ;;\n";
    }
    out << "    esac\n"
           "    mapfile -t COMPREPLY < <(compgen -W '"
        << names << " " << kShortHelp
        << "' -- \"$cur\")\n"
           "}\n"
           "complete -F _gravel_moon gravel-moon\n";
    return out.str();
}

bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "gm_make_docs: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "manual") {
        std::ifstream in(args[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "gm_make_docs: cannot read %s\n", args[1].c_str());
            return 1;
        }
        const std::string manual(std::istreambuf_iterator<char>(in), {});
        return write(args[2], replaced(replaced(replaced(manual, "@OPTIONS@\n", optionsSection()), "@KEYS@\n",
                                                keysSection()),
                                       "@VERSION@", args[3]))
                   ? 0
                   : 1;
    }
    if (args.size() == 2 && args[0] == "completion") return write(args[1], completion()) ? 0 : 1;
    std::fprintf(stderr, "usage: gm_make_docs manual TEMPLATE OUT VERSION | completion OUT\n");
    return 2;
}
