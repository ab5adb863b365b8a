// bench-text [--dense] SEED SIZE TEXT [ASCII ORIGIN]
// Writes SIZE bytes of generated typographic text to TEXT and, when asked,
// its ASCII rendering and the origin log of that rendering. --dense makes the
// text where one byte in three of the rendering begins a digraph.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/texts.h"

namespace {

constexpr std::size_t FLUSH_SIZE = 1 << 20;

bool write_and_clear(std::FILE* file, std::string& bytes) {
    const bool ok = file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    bytes.clear();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const bool dense = argc > 1 && std::string(argv[1]) == "--dense";
    if (dense) {
        --argc;
        ++argv;
    }
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: bench-text [--dense] SEED SIZE TEXT [ASCII ORIGIN]\n");
        return 1;
    }
    const std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const std::uint64_t size = std::strtoull(argv[2], nullptr, 10);
    std::FILE* files[3] = {std::fopen(argv[3], "wb"), nullptr, nullptr};
    if (argc == 6) {
        files[1] = std::fopen(argv[4], "wb");
        files[2] = std::fopen(argv[5], "wb");
    }
    for (int i = 0; i < (argc == 6 ? 3 : 1); ++i) {
        if (files[i] == nullptr) {
            std::fprintf(stderr, "bench-text: cannot open %s\n", argv[3 + i]);
            return 2;
        }
    }

    TextGenerator generator(seed, dense ? TextKind::dense : TextKind::prose);
    GeneratedTexts chunk;
    std::uint64_t written = 0;
    bool more = true;
    bool ok = true;
    while (more) {
        // A chunk is flushed long before it could pass a 32-bit size_t.
        const std::uint64_t left = size - written;
        more = generator.append_paragraph(chunk, static_cast<std::size_t>(left < SIZE_MAX ? left : SIZE_MAX));
        if (chunk.text.size() >= FLUSH_SIZE || !more) {
            written += chunk.text.size();
            ok = write_and_clear(files[0], chunk.text) && ok;
            ok = write_and_clear(files[1], chunk.ascii) && ok;
            ok = write_and_clear(files[2], chunk.origin) && ok;
        }
    }
    for (std::FILE* file : files)
        if (file != nullptr && std::fclose(file) != 0)
            ok = false;
    if (!ok) {
        std::fprintf(stderr, "bench-text: writing failed\n");
        return 2;
    }
    return 0;
}
