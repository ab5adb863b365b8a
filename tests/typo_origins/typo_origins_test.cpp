// typo-origins: the origin log through the memory driver, in every way of
// splitting the text and the log into windows.
#include <string>

#include <gtest/gtest.h>

#include "memory_driver.h"
#include "rendering_checks.h"
#include "rendering_oracle.h"
#include "typo_origins.h"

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

TEST(TypoOriginsBody, TableInEveryWindowPlan) {
    expect_table_holds(typo_origins::filter_body, RenderingProduct::origin_log);
}

TEST(TypoOriginsBody, CharacterSplitAcrossWindows) {
    const std::string text = bytes_of({0x61, 0xE2, 0x80, 0x93, 0x62});
    expect_body_writes(typo_origins::filter_body, text, WindowPlan{{3, 2}}, "0100", "61 E2 80 | 93 62");
    expect_body_writes(typo_origins::filter_body, text, WindowPlan{{2, 1, 2}}, "0100", "61 E2 | 80 | 93 62");
    expect_every_cut_holds(typo_origins::filter_body, RenderingProduct::origin_log);
}

TEST(TypoOriginsBody, DashWhoseLastByteIsTheFirstBeyondTheDelayWindow) {
    // The dash ends at input byte 129, when 128 positions are held.
    const std::string text = std::string(126, 'a') + bytes_of({0xE2, 0x80, 0x93});
    for (const WindowPlan& plan : {WindowPlan{}, WindowPlan{{1}, 1}, WindowPlan{{128, 1}, 2}}) {
        const MemoryRun run = run_body(typo_origins::filter_body, {text}, plan);
        ASSERT_EQ(run.output.size(), 128u) << describe_plan(plan);
        EXPECT_EQ(run.output.substr(124), "0010") << describe_plan(plan);
        EXPECT_EQ(run.output.find('1'), 126u) << describe_plan(plan);
    }
}

TEST(TypoOriginsBody, OneByteOutputWindowsYieldOncePerEntryAfterTheDelay) {
    const std::string text = std::string(300, 'a') + bytes_of({0xE2, 0x80, 0x93});
    const MemoryRun run = run_body(typo_origins::filter_body, {text}, WindowPlan{{1}, 1});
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

TEST(TypoOriginsBody, GeneratedTextsMatchTheDirectRendering) {
    expect_generated_texts_hold(typo_origins::filter_body, RenderingProduct::origin_log);
}

} // namespace
