// The benchmark's text generator and its command on a small text.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "support/program_runner.h"
#include "support/texts.h"

namespace {

std::size_t count_of(const std::string& bytes, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = bytes.find(piece); at != std::string::npos; at = bytes.find(piece, at + 1))
        ++n;
    return n;
}

TEST(BenchText, SeededProseWithItsRenderingAndLog) {
    const std::size_t size = 1 << 20;
    const GeneratedTexts texts = generated_texts(5, size);
    EXPECT_EQ(texts.text.size(), size);
    EXPECT_EQ(generated_texts(5, size).text, texts.text);
    EXPECT_NE(generated_texts(6, size).text, texts.text);

    // The six characters about once in 150 bytes, each one digraph of the
    // rendering and one '1' of the log; more digraphs typed literally.
    std::size_t characters = 0;
    std::size_t digraphs = 0;
    for (const char* utf8 :
         {"\xE2\x80\x93", "\xE2\x80\x94", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D"})
        characters += count_of(texts.text, utf8);
    for (const char* digraph : {"--", "==", "``", "''", "<\"", "\">"})
        digraphs += count_of(texts.ascii, digraph);
    EXPECT_GT(characters, size / 200);
    EXPECT_LT(characters, size / 100);
    EXPECT_GT(digraphs, characters);
    EXPECT_EQ(texts.ascii.size(), size - characters);
    EXPECT_EQ(texts.origin.size(), texts.ascii.size());
    EXPECT_EQ(static_cast<std::size_t>(std::count(texts.origin.begin(), texts.origin.end(), '1')), characters);
    EXPECT_GT(static_cast<std::size_t>(std::count(texts.text.begin(), texts.text.end(), '\n')), size / 100);

    // The prose of the tests has other characters besides the six, which
    // the benchmarks' prose never has.
    const std::string others = prose_text(5, size);
    EXPECT_EQ(others.size(), size);
    EXPECT_GT(count_of(others, "\xE2\x80\xA6"), size / 10000);
    EXPECT_GT(count_of(others, "\xC3\xA9"), size / 10000);
    EXPECT_EQ(count_of(texts.text, "\xE2\x80\xA6") + count_of(texts.text, "\xC3\xA9"), 0u);
}

TEST(BenchText, DenseTextBeginsADigraphEveryThreeBytesOfItsRendering) {
    const std::size_t size = 1 << 16;
    const GeneratedTexts texts = generated_texts(5, size, TextKind::dense);
    EXPECT_EQ(texts.text.size(), size);
    std::size_t starts = 0;
    for (std::size_t i = 0; i + 1 < texts.ascii.size(); ++i)
        for (const char* digraph : {"--", "==", "``", "''", "<\"", "\">"})
            starts += texts.ascii.compare(i, 2, digraph) == 0;
    // Each paragraph ends in two line ends, which begin no digraph.
    EXPECT_GT(starts, texts.ascii.size() * 30 / 100);
    EXPECT_LE(starts, texts.ascii.size() / 3);
    // Most of them are characters of the text.
    const auto characters = static_cast<std::size_t>(std::count(texts.origin.begin(), texts.origin.end(), '1'));
    EXPECT_GT(characters, starts * 4 / 5);
    EXPECT_EQ(texts.ascii.size(), size - characters);
}

TEST(BenchCommand, MeasuresTheBuiltFiltersOnASmallText) {
    const ProgramResult result = run_program("/bin/bash", {std::string(TYPOTRIP_SOURCE_DIR) + "/bench/run.sh", "--size",
                                                           "1", "--runs", "1", "--build-dir", TYPOTRIP_BUILD_DIR});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, ""); // no output differed from the one expected
    for (const char* row :
         {"| typo-ascii | ", "| typo-origins | ", "| digraph-log | ", "| log-project | ", "| typo-restore | ",
          "| sed recipe (LC_ALL=C) | ", "| typo-pack | ", "| typo-unpack | ", "| pack chain (5 filters) | ",
          "| typo-pack, dense text | ", "| typo-unpack, dense text | "})
        EXPECT_NE(result.output.find(row), std::string::npos) << row << "\n" << result.output;
}

} // namespace
