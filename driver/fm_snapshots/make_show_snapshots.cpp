// Computes the FM chip's snapshots along the show at build time and writes them as a C++ source
// that builds them into the program (driver/show_snapshots.h). The table carries this build's
// identity and its checksum (host/control/chip_snapshots.h); one that would not be used by the
// program it goes into is not written.
//   make_show_snapshots OUT.cpp
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "driver/show_snapshots.h"
#include "host/control/chip_snapshots.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_show_snapshots OUT.cpp\n");
        return 2;
    }
    const std::vector<uint8_t> table = gm::computeShowSnapshots(gm::kShowSnapshotSchedule);
    const gm::ShowSnapshots readBack(table);
    if (readBack.check() != gm::TableCheck::Used) {
        std::fprintf(stderr, "make_show_snapshots: the table computed is refused: %s\n",
                     readBack.why().c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Written by make_show_snapshots when the program was built: %s, identity %016" PRIx64
                 ".\n#include \"driver/show_snapshots.h\"\n\nnamespace {\nconst unsigned char kTable[] = {",
                 readBack.why().c_str(), gm::chipTableIdentity());
    for (size_t i = 0; i < table.size(); ++i) std::fprintf(out, "%s%u,", i % 32 == 0 ? "\n" : "", table[i]);
    std::fprintf(out, "\n};\n} // namespace\n\nstd::span<const uint8_t> gm::builtInShowSnapshots() {\n"
                      "    return {kTable, sizeof kTable};\n}\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
