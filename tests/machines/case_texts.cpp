// Writes the texts that the release builds of every machine are compared on:
// each text of the rendering case table, its ASCII rendering as a text of
// its own, and generated dense and prose-like texts of sizes around the
// block and window lengths of the fast bodies.
//
//   case_texts DIRECTORY    writes DIRECTORY/<name> for each text
#include <cstdio>
#include <fstream>
#include <string>

#include "support/rendering_oracle.h"
#include "support/texts.h"

namespace {

constexpr std::size_t GENERATED_SIZES[] = {63, 64, 65, 127, 129, 1000, 70000, 300000};

bool write_text(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: case_texts DIRECTORY\n");
        return 1;
    }
    const std::string dir = argv[1];
    bool written = true;
    int n = 0;
    for (const RenderingCase& c : rendering_cases()) {
        written = written && write_text(dir + "/case-" + std::to_string(n) + "-text", c.text);
        written = written && write_text(dir + "/case-" + std::to_string(n) + "-ascii", c.ascii);
        ++n;
    }
    std::uint64_t seed = 1;
    for (std::size_t size : GENERATED_SIZES) {
        written = written && write_text(dir + "/dense-" + std::to_string(size), dense_text(seed, size));
        written = written && write_text(dir + "/prose-" + std::to_string(size), prose_text(seed, size));
        ++seed;
    }
    if (!written) {
        std::fprintf(stderr, "case_texts: cannot write into %s\n", dir.c_str());
        return 2;
    }
    return 0;
}
