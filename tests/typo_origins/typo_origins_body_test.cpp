// typo-origins: the origin log through the memory driver, in every way of
// splitting the text and the log into windows, from the fast body the program
// runs and from the step-by-step reference body.
#include <string>

#include <gtest/gtest.h>

#include "memory_driver/memory_driver.h"
#include "support/rendering_checks.h"
#include "support/rendering_oracle.h"
#include "support/texts.h"
#include "typo_origins/typo_origins.h"

namespace {

constexpr std::uint32_t DELAY_WINDOW = 128;

TEST(RenderingOracle, GivesTheTable) {
    for (const RenderingCase& c : rendering_cases()) {
        const Rendering rendering = render_directly(c.text);
        EXPECT_EQ(hex_of(rendering.ascii), hex_of(c.ascii)) << c.what;
        EXPECT_EQ(rendering.origin_log, c.origin_log) << c.what;
        EXPECT_EQ(rendering.origin_log.size(), rendering.ascii.size()) << c.what;
    }
}

// ---- What both bodies write ----------------------------------------------------

class TypoOriginsBodies : public ::testing::TestWithParam<body_lists::NamedBody> {
protected:
    StreamBody body() const { return GetParam().body; }
};

TEST_P(TypoOriginsBodies, TableInEveryWindowPlan) { expect_table_holds(body(), RenderingProduct::origin_log); }

TEST_P(TypoOriginsBodies, CharacterSplitAcrossWindows) {
    const std::string text = bytes_of({0x61, 0xE2, 0x80, 0x93, 0x62});
    expect_body_writes(body(), text, WindowPlan{{3, 2}}, "0100", "61 E2 80 | 93 62");
    expect_body_writes(body(), text, WindowPlan{{2, 1, 2}}, "0100", "61 E2 | 80 | 93 62");
    expect_every_cut_holds(body(), RenderingProduct::origin_log);
}

TEST_P(TypoOriginsBodies, DashWhoseLastByteIsTheFirstBeyondTheDelayWindow) {
    // The dash ends at input byte 129, when the reference holds 128 positions.
    const std::string text = std::string(126, 'a') + bytes_of({0xE2, 0x80, 0x93});
    for (const WindowPlan& plan : {WindowPlan{}, WindowPlan{{1}, 1}, WindowPlan{{128, 1}, 2}})
        expect_body_writes(body(), text, plan, std::string(126, '0') + "10", "126 letters, en dash");
}

TEST_P(TypoOriginsBodies, GeneratedTextsMatchTheDirectRendering) {
    expect_generated_texts_hold(body(), RenderingProduct::origin_log);
}

TEST_P(TypoOriginsBodies, CharactersAtEveryPlaceOfABlock) {
    expect_block_places_hold(body(), RenderingProduct::origin_log);
}

INSTANTIATE_TEST_SUITE_P(Each, TypoOriginsBodies, ::testing::ValuesIn(typo_origins::bodies()),
                         [](const ::testing::TestParamInfo<body_lists::NamedBody>& param_info) {
                             return std::string(param_info.param.name);
                         });

// ---- The reference body's timing ------------------------------------------------

TEST(TypoOriginsReferenceBody, OneByteOutputWindowsYieldOncePerEntryAfterTheDelay) {
    const std::string text = std::string(300, 'a') + bytes_of({0xE2, 0x80, 0x93});
    const MemoryRun run = run_body(typo_origins::reference_body, {text}, WindowPlan{{1}, 1});
    EXPECT_EQ(run.output, std::string(300, '0') + "10");
    ASSERT_EQ(count_codes(run, CHANNEL_OUT), 302u);

    // With one-byte input windows the delivered count says when each entry
    // left: entry i once 128 + i input bytes were in, the rest at the end.
    std::size_t entry = 0;
    for (std::size_t i = 0; i < run.codes.size(); ++i) {
        if (run.codes[i] != CHANNEL_OUT)
            continue;
        EXPECT_EQ(run.delivered_before_code[i], std::min<std::size_t>(DELAY_WINDOW + entry, text.size()))
            << "entry " << entry;
        ++entry;
    }
}

TEST(TypoOriginsReferenceBody, CountersThatWrapChangeNothing) {
    // The near-wrap body's counters cross 2^32 while the delay window fills;
    // runs of characters and dense texts then take them on while entries are
    // held back and characters taken back. What it writes, and when, stays
    // the same.
    const std::string en_dash = bytes_of({0xE2, 0x80, 0x93});
    std::string dashes;
    for (int i = 0; i < 1500; ++i)
        dashes += en_dash;
    for (const std::string& text : {dashes, dense_text(31, 3000), dense_text(32, 2500)}) {
        for (const WindowPlan& plan : {WindowPlan{}, WindowPlan{{1}, 1}, WindowPlan{{7, 13}, 5}}) {
            const MemoryRun expected = run_body(typo_origins::reference_body, {text}, plan);
            const MemoryRun run = run_body(typo_origins::reference_body_near_wrap, {text}, plan);
            const std::string where = std::to_string(text.size()) + " bytes, " + describe_plan(plan);
            EXPECT_TRUE(run.output == expected.output)
                << where << ": " << describe_parting(run.output, expected.output, text);
            EXPECT_TRUE(run.codes == expected.codes) << where;
            EXPECT_TRUE(run.delivered_before_code == expected.delivered_before_code) << where;
        }
    }
}

// ---- The fast body against the reference ----------------------------------------

TEST(TypoOriginsFastBody, WritesWhatTheReferenceWrites) {
    for (const body_lists::NamedBody& body : body_lists::fast_bodies(typo_origins::bodies()))
        expect_fast_body_matches_reference(body.body, typo_origins::reference_body);
}

} // namespace
