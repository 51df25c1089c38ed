// Computes the FM chip's snapshots along the show at build time and writes them as a C++ source
// that builds them into the program (driver/show_snapshots.h).
//   make_show_snapshots OUT.cpp
#include <cstdio>
#include <vector>

#include "driver/show_snapshots.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_show_snapshots OUT.cpp\n");
        return 2;
    }
    const std::vector<uint8_t> table =
        gm::computeShowSnapshots(gm::kShowSnapshotEverySeconds, gm::kShowSnapshotsUntilSeconds);
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Written by make_show_snapshots when the program was built.\n"
                 "#include \"driver/show_snapshots.h\"\n\nnamespace {\nconst unsigned char kTable[] = {");
    for (size_t i = 0; i < table.size(); ++i) std::fprintf(out, "%s%u,", i % 32 == 0 ? "\n" : "", table[i]);
    std::fprintf(out, "\n};\n} // namespace\n\nstd::span<const uint8_t> gm::builtInShowSnapshots() {\n"
                      "    return {kTable, sizeof kTable};\n}\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
