#include "long_pattern.h"

#include <stdexcept>

#include "support/backward_oracle.h"
#include "support/projection_oracle.h"
#include "support/rendering_oracle.h"
#include "support/restore_oracle.h"

namespace {

// The six characters in UTF-8, as separate literals so that no hex escape
// runs into a following letter.
#define EN "\xE2\x80\x93"
#define EM "\xE2\x80\x94"
#define LSQ "\xE2\x80\x98"
#define RSQ "\xE2\x80\x99"
#define LDQ "\xE2\x80\x9C"
#define RDQ "\xE2\x80\x9D"

constexpr std::size_t NO_ANCHOR = static_cast<std::size_t>(-1);

struct Piece {
    std::string_view text, ascii, origin, backward, choice;
    std::size_t anchor = NO_ANCHOR; // the anchored en dash begins here in text and in ascii
};

using namespace std::string_view_literals;

// clang-format off
constexpr Piece pieces[] = {
    // text                      ascii                       origin                   backward                 choice
    {"a" EN "b ",                "a--b ",                    "01000",                 "01000",                 "1"},
    {"c" EM "d ",                "c==d ",                    "01000",                 "01000",                 "1"},
    {LSQ "e" RSQ " ",            "``e'' ",                   "100100",                "100100",                "11"},
    {LDQ "fg" RDQ " ",           "<\"fg\"> ",                "1000100",               "1000100",               "11"},
    {"h--i==j``k''l<\"m\">n ",   "h--i==j``k''l<\"m\">n ",   "00000000000000000000",  "01001001001001001000",  "000000"},
    {"-" EN "p ",                "---p ",                    "01000",                 "11000",                 "01",  1},
    {EN "-q ",                   "---q ",                    "10000",                 "11000",                 "10"},
    {"<" RDQ "r ",               "<\">r ",                   "01000",                 "11000",                 "01"},
    {LDQ ">s ",                  "<\">s ",                   "10000",                 "11000",                 "10"},
    {EN EN "t ",                 "----t ",                   "101000",                "111000",                "101"},
    {"'" RSQ "u ",               "'''u ",                    "01000",                 "11000",                 "01"},
    {"\xE2\x80\xA6" "v ",        "\xE2\x80\xA6" "v ",        "00000",                 "00000",                 ""},
    {"\xE2\x80" EN "w ",         "\xE2\x80" "--w ",          "001000",                "001000",                "1"},
    {"\0\n\xFF" "x\n"sv,         "\0\n\xFF" "x\n"sv,         "00000",                 "00000",                 ""},
    {EM EM "y ",                 "====y ",                   "101000",                "111000",                "101"},
    {"z--- ",                    "z--- ",                    "00000",                 "01100",                 "00"},
    {LDQ RDQ " ",                "<\"\"> ",                  "10100",                 "10100",                 "11"},
    {"\"\"" RDQ " ",             "\"\"\"> ",                 "00100",                 "00100",                 "1"},
    {"``" RSQ "'' ",             "``'''' ",                  "0010000",               "1011100",               "0100"},
    {"Plain words.\n",           "Plain words.\n",           "0000000000000",         "0000000000000",         ""},
};
// clang-format on

constexpr char LEAD_LETTER = 'x';
constexpr char LOG_ZERO = '0';

LongShape shape_in(const LongPeriod& period, LongStream stream, const LongLayout& layout) {
    LongShape shape;
    shape.periods = layout.periods;
    shape.lead = layout.lead;
    switch (stream) {
    case LongStream::text:
        shape.lead_byte = LEAD_LETTER;
        shape.period = period.text;
        break;
    case LongStream::ascii:
        shape.lead_byte = LEAD_LETTER;
        shape.period = period.ascii;
        break;
    case LongStream::origin:
        shape.lead_byte = LOG_ZERO;
        shape.period = period.origin;
        break;
    case LongStream::backward:
        shape.lead_byte = LOG_ZERO;
        shape.period = period.backward;
        break;
    case LongStream::choice:
        shape.lead = 0; // the lead holds no digraph
        shape.period = period.choice;
        break;
    }
    return shape;
}

std::string repeat(const LongShape& shape) {
    std::string bytes(static_cast<std::size_t>(shape.lead), shape.lead_byte); // a lead is shorter than a period
    for (std::uint64_t i = 0; i < shape.periods; ++i)
        bytes += shape.period;
    return bytes;
}

void require(bool condition, const std::string& what) {
    if (!condition)
        throw std::logic_error("the long-stream pattern is wrong: " + what);
}

constexpr bool divides_2_to_32(std::size_t period) { return period != 0 && (period & (period - 1)) == 0; }

// Every product of a short stream of the pattern, computed directly, equals
// the stream of that product: this checks each piece, that pieces and
// periods do not interact, and the lead.
void check(const LongPeriod& period) {
    const LongLayout sample{3, 4};
    const std::string text = repeat(shape_in(period, LongStream::text, sample));
    // The direct statements that the filters' own tests use too.
    const Rendering rendering = render_directly(text);
    const std::string& ascii = rendering.ascii;
    const std::string& origin = rendering.origin_log;
    const std::string backward = expected_backward_log(ascii);
    const std::string choice = project_directly(origin, backward).choice;
    require(ascii == repeat(shape_in(period, LongStream::ascii, sample)), "ascii rendering");
    require(origin == repeat(shape_in(period, LongStream::origin, sample)), "origin log");
    require(backward == repeat(shape_in(period, LongStream::backward, sample)), "backward log");
    require(choice == repeat(shape_in(period, LongStream::choice, sample)), "choice log");
    require(restore_directly(ascii, backward, choice) == text, "restored text");

    require(period.text.compare(period.anchor_text, 3, EN) == 0, "anchor in the text");
    require(period.ascii.compare(period.anchor_ascii, 2, "--") == 0 && period.origin[period.anchor_ascii] == '1',
            "anchor in the rendering");
    // The wrap falls at different phases of the text and of the rendering.
    require(!divides_2_to_32(period.text.size()) && !divides_2_to_32(period.ascii.size()), "period divides 2^32");
}

LongPeriod build() {
    LongPeriod period;
    for (const Piece& piece : pieces) {
        require(piece.ascii.size() == piece.origin.size() && piece.ascii.size() == piece.backward.size(),
                "piece lengths");
        if (piece.anchor != NO_ANCHOR) {
            period.anchor_text = period.text.size() + piece.anchor;
            period.anchor_ascii = period.ascii.size() + piece.anchor;
        }
        period.text += piece.text;
        period.ascii += piece.ascii;
        period.origin += piece.origin;
        period.backward += piece.backward;
        period.choice += piece.choice;
    }
    return period;
}

} // namespace

const LongPeriod& long_period() {
    static const LongPeriod period = [] {
        LongPeriod built = build();
        check(built);
        return built;
    }();
    return period;
}

LongLayout long_layout(LongAnchor anchor, std::uint64_t wrap) {
    const LongPeriod& period = long_period();
    const std::uint64_t size = anchor == LongAnchor::text ? period.text.size() : period.ascii.size();
    const std::uint64_t offset = anchor == LongAnchor::text ? period.anchor_text : period.anchor_ascii;
    if (wrap <= offset)
        throw std::invalid_argument("the wrap position is too small for the pattern");
    // Position wrap - 1 = lead + k * size + offset.
    const std::uint64_t before = wrap - 1 - offset;
    LongLayout layout;
    layout.lead = before % size;
    layout.periods = before / size + 1 + (LONG_POSITIONS_PAST_WRAP + size - 1) / size;
    return layout;
}

LongShape long_shape(LongStream stream, const LongLayout& layout) { return shape_in(long_period(), stream, layout); }

bool parse_long_stream(std::string_view name, LongStream& stream) {
    constexpr std::pair<std::string_view, LongStream> names[] = {
        {"text", LongStream::text},         {"ascii", LongStream::ascii},   {"origin", LongStream::origin},
        {"backward", LongStream::backward}, {"choice", LongStream::choice},
    };
    for (const auto& [known, value] : names)
        if (name == known) {
            stream = value;
            return true;
        }
    return false;
}

bool parse_long_anchor(std::string_view name, LongAnchor& anchor) {
    if (name == "text" || name == "ascii") {
        anchor = name == "text" ? LongAnchor::text : LongAnchor::ascii;
        return true;
    }
    return false;
}
