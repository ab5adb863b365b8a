// Writes the seed corpus of every fuzz target: the examples each filter is
// held to, and a few longer generated texts, each under a few window plans.
//
//   fuzz_seed_corpus DIRECTORY    writes DIRECTORY/<target>/seed-<n>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "support/backward_oracle.h"
#include "support/packing_oracle.h"
#include "support/projection_oracle.h"
#include "support/rendering_oracle.h"
#include "support/texts.h"

namespace {

using namespace std::string_literals;
using Streams = std::vector<std::string>;

const WindowCodes seed_plans[] = {
    {0xFF, {0xFF, 0xFF, 0xFF}}, // whole buffers
    {0, {0, 0, 0}},             // one byte at a time everywhere
    {2, {1, 0, 4}},             // an output window of 3 bytes; input windows of 2, 1 and 5
};

// Generated texts that reach past the delay window of 128 positions.
constexpr std::size_t LONG_TEXT_SIZES[] = {127, 129, 300};

std::vector<std::string> digraph_texts() {
    std::vector<std::string> texts = {
        "",     "a",      "--",  "a--b", "---", "----", "''''", "===",
        "<\">", "<\"\">", "\"<", "-=",   "``'", "><\"", "--\n", "\xE2\x80\x93--",
    };
    for (std::size_t size : LONG_TEXT_SIZES)
        texts.push_back(mixed_text(size));
    return texts;
}

std::vector<std::string> typographic_texts() {
    std::vector<std::string> texts;
    for (const RenderingCase& c : rendering_cases())
        texts.push_back(c.text);
    std::uint64_t seed = 1;
    for (std::size_t size : LONG_TEXT_SIZES)
        texts.push_back(dense_text(seed++, size));
    return texts;
}

std::vector<Streams> projection_logs() {
    return {
        {"", ""}, {"0110", "1111"}, {"1000", "1001"}, {"x1y", "1a1"}, {"01", "10"}, {"1", "z"}, {"101101", "1011"},
    };
}

// The ASCII form of a typographic text with its backward and choice logs.
Streams consistent_restore_inputs(const std::string& text) {
    const Rendering rendering = render_directly(text);
    const std::string backward = expected_backward_log(rendering.ascii);
    return {rendering.ascii, backward, project_directly(rendering.origin_log, backward).choice};
}

std::vector<Streams> restore_inputs() {
    std::vector<Streams> inputs = {
        {"a--b", "0100", "1"},
        {"a--b", "0100", "0"},
        {"---", "110", "11"},
        {"---", "110", "10"},
        {"---", "110", "01"},
        {"<\"x\">", "10010", "11"},
        {"<\">", "110", "11"},
        {"<\">", "110", "01"},
        {"``x''", "10010", "11"},
        {"==", "1", "1000"},
        {"--", "01", "1"},
        {"--", "1", ""},
        {"--", "1", "y"},
        {"a--", "0", ""},
        {"--==", "1010", "1"},
        {"----", "x010", "1"},
        {"ab--", "1010", "01"},
        {"\"\"\">", "0010", "1"},
        {"x\xE2\x80\x93-", "00001", "1"},
        {"", "111", "111"},
    };
    std::uint64_t seed = 10;
    for (std::size_t size : LONG_TEXT_SIZES)
        inputs.push_back(consistent_restore_inputs(dense_text(seed++, size)));
    return inputs;
}

class SeedWriter {
public:
    SeedWriter(const std::filesystem::path& directory, const char* target) : directory_(directory / target) {
        std::filesystem::create_directories(directory_);
    }

    void add(const Streams& streams) {
        const std::vector<std::string_view> views(streams.begin(), streams.end());
        for (const WindowCodes& plan : seed_plans) {
            char name[32];
            std::snprintf(name, sizeof name, "seed-%03d", count_++);
            std::ofstream out(directory_ / name, std::ios::binary | std::ios::trunc);
            const std::string input = encode_fuzz_input(plan, views);
            out.write(input.data(), static_cast<std::streamsize>(input.size()));
        }
    }

private:
    std::filesystem::path directory_;
    int count_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_corpus DIRECTORY\n");
        return 1;
    }
    const std::filesystem::path directory = argv[1];

    SeedWriter digraph(directory, "digraph_log");
    for (const std::string& text : digraph_texts())
        digraph.add({text});

    SeedWriter origins(directory, "typo_origins");
    SeedWriter ascii(directory, "typo_ascii");
    SeedWriter round_trip(directory, "round_trip");
    SeedWriter packing(directory, "packing");
    SeedWriter packed_files(directory, "packed_file");
    SeedWriter reapply(directory, "typo_reapply");
    for (const std::string& text : typographic_texts()) {
        // The rendering itself, a word put in, and an unrelated copy.
        reapply.add({text, ""s});
        reapply.add({text, "\x80\x02 -- a <\"new\"> one "s});
        reapply.add({text, "\xFF''x--y"s});
        origins.add({text});
        ascii.add({text});
        round_trip.add({text});
        packing.add({text});
        packed_files.add({packed_file(text)});
    }
    for (const std::string& file :
         {""s, "abc"s, "ab\x03\0\0\0"s, "a--b2\x01\0\0\0"s, "a--b01\x02\0\0\0"s, "a--\0\0\0\0"s})
        packed_files.add({file});

    SeedWriter project(directory, "log_project");
    for (const Streams& logs : projection_logs())
        project.add(logs);

    SeedWriter restore(directory, "typo_restore");
    for (const Streams& inputs : restore_inputs())
        restore.add(inputs);
    return 0;
}
