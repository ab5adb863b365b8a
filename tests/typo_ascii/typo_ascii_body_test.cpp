// typo-ascii: the ASCII rendering through the memory driver, in every way of
// splitting the text and the rendering into windows, from the fast body the
// program runs and from the step-by-step reference body.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_driver/memory_driver.h"
#include "support/rendering_checks.h"
#include "support/rendering_oracle.h"
#include "typo_ascii/typo_ascii.h"

namespace {

class TypoAsciiBodies : public ::testing::TestWithParam<body_lists::NamedBody> {
protected:
    StreamBody body() const { return GetParam().body; }
};

TEST_P(TypoAsciiBodies, TableInEveryWindowPlan) { expect_table_holds(body(), RenderingProduct::ascii); }

TEST_P(TypoAsciiBodies, HeldBytesWaitForTheNextWindow) {
    // A lead byte or E2 80 at a window's end is decided by the next window,
    // which may complete a character, start another, or end nothing.
    struct Split {
        std::string text;
        std::vector<std::uint32_t> windows;
        std::string ascii;
    };
    const Split splits[] = {
        {bytes_of({0x61, 0xE2, 0x80, 0x93, 0x62}), {3, 2}, "a--b"},
        {bytes_of({0x61, 0xE2, 0x80, 0x93, 0x62}), {2, 1, 2}, "a--b"},
        {bytes_of({0xE2, 0xE2, 0x80, 0x9D}), {1, 3}, bytes_of({0xE2}) + "\">"},
        {bytes_of({0xE2, 0x80, 0xE2, 0x80, 0x9C}), {2, 1, 1, 1}, bytes_of({0xE2, 0x80}) + "<\""},
        {bytes_of({0xE2, 0x80, 0xA6}), {2, 1}, bytes_of({0xE2, 0x80, 0xA6})},
        {bytes_of({0x78, 0xE2}), {2}, bytes_of({0x78, 0xE2})},
        {bytes_of({0xE2, 0x80, 0x80, 0x93}), {2, 2}, bytes_of({0xE2, 0x80, 0x80, 0x93})},
        {bytes_of({0xE2, 0xE2, 0xE2, 0x80, 0x94}), {1, 1, 2, 1}, bytes_of({0xE2, 0xE2}) + "=="},
    };
    for (const Split& split : splits)
        expect_body_writes(body(), split.text, WindowPlan{split.windows, 1}, split.ascii, hex_of(split.text));
    expect_every_cut_holds(body(), RenderingProduct::ascii);
}

TEST_P(TypoAsciiBodies, GeneratedTextsMatchTheDirectRendering) {
    expect_generated_texts_hold(body(), RenderingProduct::ascii);
}

TEST_P(TypoAsciiBodies, CharactersAtEveryPlaceOfABlock) { expect_block_places_hold(body(), RenderingProduct::ascii); }

INSTANTIATE_TEST_SUITE_P(Each, TypoAsciiBodies, ::testing::ValuesIn(typo_ascii::bodies()),
                         [](const ::testing::TestParamInfo<body_lists::NamedBody>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(TypoAsciiFastBody, WritesWhatTheReferenceWrites) {
    for (const body_lists::NamedBody& body : body_lists::fast_bodies(typo_ascii::bodies()))
        expect_fast_body_matches_reference(body.body, typo_ascii::reference_body);
}

} // namespace
