// The PackBits codec: how the decoder cuts packets at a row's end and stops
// when its input runs out, the packets each writer's limits produce for
// hand-worked rows, round trips under those limits, and MacPaint rows
// exchanged with netpbm.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "thumbkp/codecs/packbits.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Bytes past a row, which no decode may touch.
constexpr size_t GUARD_BYTES = 32;
constexpr uint8_t GUARD_VALUE = 0xA5;

// The left operand is taken by value, so it can be extended and returned while the caller's vector
// stays as it was.
Bytes operator+(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
Bytes Repeat(size_t count, uint8_t value) { return Bytes(count, value); }
// Bytes of which no two neighbours are equal.
Bytes Distinct(size_t count, uint8_t first = 0) {
    Bytes bytes(count);
    // The value wraps from 255 to 0, which still differs from its neighbour, so longer stretches
    // hold no pairs either.
    for (size_t index = 0; index < count; ++index) bytes[index] = (uint8_t)(first + index);
    return bytes;
}
// The range is half open: from is included, to is not. Both must lie within the bytes.
Bytes Slice(const Bytes& bytes, size_t from, size_t to) { return Bytes(bytes.begin() + from, bytes.begin() + to); }

// Packets written out by hand.
Bytes RunPacket(size_t length, uint8_t value) { return {(uint8_t)(257 - length), value}; }
// The control byte is the length less one, so {7, 7} becomes 1, 7, 7. It needs 1 to 128 bytes;
// with more, the control byte would mean something else.
Bytes LiteralPacket(const Bytes& bytes) { return Bytes{(uint8_t)(bytes.size() - 1)} + bytes; }

// The buffer has the worst-case size for the row, so a false result here means refused limits or a
// wrong worst case. The result is trimmed to what the sink took.
Bytes Encode(const Bytes& row, const PackBitsLimits& limits) {
    Bytes out(PackBitsWorstCaseBytes(row.size()));
    PackBitsBufferSink sink(out.data(), out.size());
    EXPECT_TRUE(EncodePackBitsRow(row.data(), row.size(), limits, sink));
    out.resize(sink.length());
    return out;
}

// Decodes one row into a buffer with a guard region after it; checks that
// neither the guard nor the unfilled bytes changed and returns what was
// filled.
Bytes DecodeGuarded(PackBitsSource& source, size_t rowBytes, PackBitsControl128 control128) {
    // The row and the guard start with the same value, so one scan from the reported end covers
    // both the unfilled rest of the row and the bytes after it.
    Bytes buffer(rowBytes + GUARD_BYTES, GUARD_VALUE);
    const size_t filled = DecodePackBitsRow(source, buffer.data(), rowBytes, control128);
    EXPECT_LE(filled, rowBytes);
    for (size_t index = filled; index < buffer.size(); ++index)
        if (buffer[index] != GUARD_VALUE) {
            // The failure does not stop the caller, and the loop ends at the first changed byte so
            // that one overrun gives one message.
            ADD_FAILURE() << "byte " << index << " of a " << rowBytes << "-byte row was written, " << filled
                          << " reported filled";
            break;
        }
    // The minimum keeps a reported length beyond the row, already flagged above, from passing
    // guard bytes off as decoded data.
    buffer.resize(std::min(filled, rowBytes));
    return buffer;
}

// --- Decoder -----------------------------------------------------------------

TEST(PackBitsDecoderTest, CutsPacketsAtTheRowsEndAndStopsWhenTheInputEnds) {
    // The rows of a case are decoded one after another from the same source, so a case also fixes
    // where the next row starts reading.
    struct Case {
        const char* name;
        Bytes stream;
        size_t rowBytes;
        PackBitsControl128 control128;
        std::vector<Bytes> rows;  // what each row in turn fills (shorter: the input ended)
        size_t consumed;          // bytes of the stream read by then
    };
    const auto nothing = PackBitsControl128::Nothing;
    // A cut literal is still read to its end: 4 announces five bytes, three fill the row, and 4
    // and 5 are consumed so that the next row starts at control byte 1. A cut run is not carried
    // over: 252 means 257 - 252 = 5 repeats, of which two are lost. Once a row is full nothing
    // more is read, so a 128 behind it is left for the next row.
    const Case cases[] = {
        {"a literal fills the row", {2, 1, 2, 3}, 3, nothing, {{1, 2, 3}}, 4},
        {"a run fills the row", {254, 9}, 3, nothing, {{9, 9, 9}}, 2},
        {"a cut literal's rest is read and dropped", {4, 1, 2, 3, 4, 5, 1, 6, 7, 0, 8}, 3, nothing,
         {{1, 2, 3}, {6, 7, 8}}, 11},
        {"a cut run's repeats beyond the end are dropped", {252, 9, 0, 1, 255, 2}, 3, nothing,
         {{9, 9, 9}, {1, 2, 2}}, 6},
        {"packets fill a row together", {0, 1, 255, 2, 1, 3, 4}, 5, nothing, {{1, 2, 2, 3, 4}}, 7},
        {"128 is nothing", {128, 2, 1, 2, 3}, 3, nothing, {{1, 2, 3}}, 5},
        {"a 128 after a full row belongs to the next", {0, 1, 128, 0, 2}, 1, nothing, {{1}, {2}}, 5},
        {"128 as a run of 129", {128, 7, 0, 8}, 130, PackBitsControl128::RunOf129,
         {Repeat(129, 7) + Bytes{8}}, 4},
        {"129 repeats 128 times", {129, 4}, 128, nothing, {Repeat(128, 4)}, 2},
        {"127 copies 128 bytes", Bytes{127} + Distinct(128), 128, nothing, {Distinct(128)}, 129},
        {"the input ends inside a literal", {3, 1, 2}, 4, nothing, {{1, 2}}, 3},
        {"the input ends before a run's byte", {0, 1, 250}, 4, nothing, {{1}}, 3},
        {"the input ends between packets", {0, 1}, 4, nothing, {{1}}, 2},
        {"the input ends after a 128", {0, 5, 128}, 3, nothing, {{5}}, 3},
        {"the input ends while a cut literal is skipped", {3, 1, 2, 3}, 2, nothing, {{1, 2}, {}}, 4},
        {"an empty input fills nothing", {}, 4, nothing, {{}}, 0},
        {"an empty row reads nothing", {0, 1}, 0, nothing, {{}, {}}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PackBitsMemorySource source(test.stream.data(), test.stream.size());
        for (const Bytes& expected : test.rows) EXPECT_EQ(DecodeGuarded(source, test.rowBytes, test.control128), expected);
        // The position shows what the rows alone cannot: whether dropped bytes were read and
        // whether the decoder read ahead.
        EXPECT_EQ(source.position(), test.consumed);
    }
}

TEST(PackBitsDecoderTest, ArbitraryInputNeverWritesPastTheRow) {
    // The fixed seed gives the same streams in each run, so a reported round can be repeated.
    std::mt19937 random(20261222);
    for (int round = 0; round < 2000; ++round) {
        Bytes stream(random() % 400);
        for (uint8_t& byte : stream) byte = (uint8_t)random();
        // Can be 0, in which case the loop below is not entered, because an empty row would never
        // move the source forward.
        const size_t rowBytes = random() % 300;
        const auto control128 = round % 2 ? PackBitsControl128::RunOf129 : PackBitsControl128::Nothing;
        // A stream has at most 399 bytes and a non-empty row reads at least one of them, so 400
        // rows are enough to use it up.
        PackBitsMemorySource source(stream.data(), stream.size());
        // Row after row until the input is used up (an empty row reads nothing).
        for (int row = 0; row < 400 && source.position() < stream.size() && rowBytes; ++row)
            DecodeGuarded(source, rowBytes, control128);
        // DecodeGuarded only records failures, so this check stops at the first bad round and
        // names it.
        if (::testing::Test::HasFailure()) FAIL() << "round " << round;
    }
}

// --- Encoder -----------------------------------------------------------------

struct NamedLimits {
    const char* name;
    PackBitsLimits limits;
};
// The order matters: the encoder test uses the index in this table to pick from the three expected
// results of each case.
const NamedLimits kWriterLimits[] = {
    {"ILBM", ILBM_PACKBITS_LIMITS},
    {"MacPaint", MACPAINT_PACKBITS_LIMITS},
    {"TIFF", TIFF_PACKBITS_LIMITS},
};

TEST(PackBitsEncoderTest, EachWritersLimitsGiveTheHandWorkedPackets) {
    struct Case {
        const char* name;
        Bytes row;
        Bytes expected[3];  // ILBM, MacPaint, TIFF
    };
    // No two neighbours are equal, though only two values occur, so a writer must give pure
    // literals.
    const Bytes alternating = [] {
        Bytes bytes(200);
        for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = index % 2 ? 0xAA : 0x55;
        return bytes;
    }();
    const Bytes distinct74 = Distinct(74, 1);
    // The first 127 bytes fill a longest ILBM literal exactly, so the pair begins just where a new
    // packet has to start.
    const Bytes distinctThenPair = Distinct(127) + Repeat(2, 0xFF);
    // The results show the limits at work. ILBM packs runs of 2 to 127 and literals up to 127;
    // MacPaint runs of 3 to 72 and literals up to 72; TIFF runs of 2 to 73 and literals up to 72.
    // What is left after a full run is coded afresh: 74 equal bytes leave MacPaint two, too few
    // for a run, so they become a literal, while TIFF has one left over.
    const Case cases[] = {
        {"an empty row", {}, {{}, {}, {}}},
        {"a single byte", {9}, {{0, 9}, {0, 9}, {0, 9}}},
        {"a byte repeated exactly twice", {1, 2, 2, 3},
         {{0, 1, 255, 2, 0, 3}, {3, 1, 2, 2, 3}, {0, 1, 255, 2, 0, 3}}},
        {"a pair at the row's end", {5, 6, 6}, {{0, 5, 255, 6}, {2, 5, 6, 6}, {0, 5, 255, 6}}},
        {"three equal bytes after literals", {1, 2, 3, 3, 3},
         {{1, 1, 2, 254, 3}, {1, 1, 2, 254, 3}, {1, 1, 2, 254, 3}}},
        {"a 73-byte run", Repeat(73, 7),
         {RunPacket(73, 7), RunPacket(72, 7) + LiteralPacket({7}), RunPacket(73, 7)}},
        {"a 74-byte run", Repeat(74, 7),
         {RunPacket(74, 7), RunPacket(72, 7) + LiteralPacket({7, 7}), RunPacket(73, 7) + LiteralPacket({7})}},
        {"128 equal bytes", Repeat(128, 0),
         {RunPacket(127, 0) + LiteralPacket({0}), RunPacket(72, 0) + RunPacket(56, 0),
          RunPacket(73, 0) + RunPacket(55, 0)}},
        {"129 equal bytes", Repeat(129, 0),
         {RunPacket(127, 0) + RunPacket(2, 0), RunPacket(72, 0) + RunPacket(57, 0),
          RunPacket(73, 0) + RunPacket(56, 0)}},
        {"130 equal bytes", Repeat(130, 0xFF),
         {RunPacket(127, 0xFF) + RunPacket(3, 0xFF), RunPacket(72, 0xFF) + RunPacket(58, 0xFF),
          RunPacket(73, 0xFF) + RunPacket(57, 0xFF)}},
        {"200 equal bytes", Repeat(200, 3),
         {RunPacket(127, 3) + RunPacket(73, 3), RunPacket(72, 3) + RunPacket(72, 3) + RunPacket(56, 3),
          RunPacket(73, 3) + RunPacket(73, 3) + RunPacket(54, 3)}},
        {"a 74-byte literal stretch", distinct74,
         {LiteralPacket(distinct74), LiteralPacket(Slice(distinct74, 0, 72)) + LiteralPacket(Slice(distinct74, 72, 74)),
          LiteralPacket(Slice(distinct74, 0, 72)) + LiteralPacket(Slice(distinct74, 72, 74))}},
        {"200 alternating bytes", alternating,
         {LiteralPacket(Slice(alternating, 0, 127)) + LiteralPacket(Slice(alternating, 127, 200)),
          LiteralPacket(Slice(alternating, 0, 72)) + LiteralPacket(Slice(alternating, 72, 144)) +
              LiteralPacket(Slice(alternating, 144, 200)),
          LiteralPacket(Slice(alternating, 0, 72)) + LiteralPacket(Slice(alternating, 72, 144)) +
              LiteralPacket(Slice(alternating, 144, 200))}},
        {"a pair after a full literal", distinctThenPair,
         {LiteralPacket(Distinct(127)) + RunPacket(2, 0xFF),
          LiteralPacket(Slice(distinctThenPair, 0, 72)) + LiteralPacket(Slice(distinctThenPair, 72, 129)),
          LiteralPacket(Slice(distinctThenPair, 0, 72)) + LiteralPacket(Slice(distinctThenPair, 72, 127)) +
              RunPacket(2, 0xFF)}},
    };
    for (const Case& test : cases)
        for (size_t writer = 0; writer < 3; ++writer) {
            SCOPED_TRACE(std::string(test.name) + ", " + kWriterLimits[writer].name);
            EXPECT_EQ(Encode(test.row, kWriterLimits[writer].limits), test.expected[writer]);
        }
}

// Rows that exercise every packet boundary: noise, long runs, pairs among
// literals, runs at the limits, and rows of every short length.
std::vector<Bytes> RoundTripRows() {
    std::mt19937 random(7);
    std::vector<Bytes> rows;
    // The lengths sit just below, at and just above the packet limits around 72 and 127; 0 gives
    // empty rows, which must take no bytes in the stream.
    for (size_t length : {0, 1, 2, 3, 71, 72, 73, 127, 128, 129, 1000}) {
        Bytes noise(length);
        for (uint8_t& byte : noise) byte = (uint8_t)random();
        rows.push_back(noise);
        rows.push_back(Repeat(length, (uint8_t)length));
    }
    Bytes mixed;
    // Stretches of 1 to 300 bytes are added until 3000 is reached, so the row can end up to 299
    // bytes longer. The literal stretches draw on four values only, so short pairs and triples
    // turn up among them.
    while (mixed.size() < 3000) {
        const size_t length = 1 + random() % 300;
        if (random() % 2)
            mixed = mixed + Repeat(length, (uint8_t)random());
        else
            for (size_t index = 0; index < length; ++index) mixed.push_back((uint8_t)(random() % 4));
    }
    rows.push_back(mixed);
    Bytes pairs;  // one byte, then a pair: the costliest pattern under runs of 2
    // The single byte counts up and wraps at 256. At index 238 it is 0xEE itself and joins the
    // pairs on both sides into a run of five.
    for (int index = 0; index < 300; ++index) pairs = pairs + Bytes{(uint8_t)index, 0xEE, 0xEE};
    rows.push_back(pairs);
    // The value 0x80 is the same number as control byte 128, so a decoder that lost its place
    // would show it. Under a limit of 127 this row takes 787 full runs and one of 51.
    rows.push_back(Repeat(100000, 0x80));
    return rows;
}

// Checks that a row's packets keep to the limits, never use control byte 128
// and end exactly at the row's end.
void ExpectPacketsWithinLimits(const Bytes& stream, size_t rowBytes, const PackBitsLimits& limits) {
    // at walks over the control bytes and produced counts the bytes they would decode to; the data
    // itself is not looked at.
    size_t at = 0, produced = 0;
    while (at < stream.size()) {
        const uint8_t control = stream[at];
        ASSERT_NE(control, 128) << "at " << at;
        if (control < 128) {
            EXPECT_LE(control + 1u, limits.longestLiteral) << "literal at " << at;
            // A literal decodes to control + 1 bytes but takes control + 2 in the stream, its
            // control byte included.
            produced += control + 1u;
            at += control + 2u;
        } else {
            // 255 is a run of 2 and 129 a run of 128, the longest that stays clear of control byte
            // 128.
            const size_t run = 257u - control;
            EXPECT_GE(run, limits.shortestRun) << "run at " << at;
            EXPECT_LE(run, limits.longestRun) << "run at " << at;
            produced += run;
            at += 2;
        }
    }
    // If the last packet were missing some of its bytes, the walk would step past the end and the
    // two would differ.
    EXPECT_EQ(at, stream.size());
    EXPECT_EQ(produced, rowBytes);
}

TEST(PackBitsCodecTest, RowsComeBackUnderEveryLimits) {
    // The three numbers are shortest run, longest run and longest literal. The first entry uses
    // the full packet range, the second allows the smallest packets only, and the third makes each
    // pair a literal.
    const NamedLimits extremes[] = {
        {"longest packets", {2, 128, 128}},
        {"one-byte literals", {2, 2, 1}},
        {"runs of 3 only", {3, 3, 128}},
    };
    std::vector<NamedLimits> limitsList(std::begin(kWriterLimits), std::end(kWriterLimits));
    limitsList.insert(limitsList.end(), std::begin(extremes), std::end(extremes));
    const std::vector<Bytes> rows = RoundTripRows();
    for (const NamedLimits& named : limitsList) {
        SCOPED_TRACE(named.name);
        // All rows in one stream, each encoded on its own: each decoded row
        // must end exactly where the next one's packets begin.
        Bytes stream;
        for (const Bytes& row : rows) {
            const Bytes encoded = Encode(row, named.limits);
            ExpectPacketsWithinLimits(encoded, row.size(), named.limits);
            stream = stream + encoded;
        }
        // One source serves all rows: if a row read one byte too few or too many, the rows after
        // it would go wrong too.
        PackBitsMemorySource source(stream.data(), stream.size());
        for (size_t index = 0; index < rows.size(); ++index)
            EXPECT_EQ(DecodeGuarded(source, rows[index].size(), PackBitsControl128::Nothing), rows[index])
                << "row " << index;
        EXPECT_EQ(source.position(), stream.size());
    }
}

TEST(PackBitsEncoderTest, RefusesInvalidLimitsAndStopsAtAFullSink) {
    // In turn: a shortest run of 1 and of 0, a longest run above 128, a longest run below the
    // shortest, and a longest literal of 0 and of 129. A run or literal of 129 would need control
    // byte 128.
    const PackBitsLimits invalid[] = {{1, 127, 127}, {0, 127, 127}, {2, 129, 127}, {3, 2, 127},
                                      {2, 127, 0},   {2, 127, 129}};
    // The distinct bytes are 0 to 9, so the last of them differs from the 1s and the run starts
    // cleanly after ten literals.
    const Bytes row = Distinct(10) + Repeat(10, 1);
    for (const PackBitsLimits& limits : invalid) {
        SCOPED_TRACE(::testing::Message() << limits.shortestRun << ", " << limits.longestRun << ", "
                                          << limits.longestLiteral);
        EXPECT_FALSE(ArePackBitsLimitsValid(limits));
        Bytes out(64);
        PackBitsBufferSink sink(out.data(), out.size());
        EXPECT_FALSE(EncodePackBitsRow(row.data(), row.size(), limits, sink));
        // Limits must be refused before anything is written, even though this buffer has ample
        // room.
        EXPECT_EQ(sink.length(), 0u);
    }
    // The row needs 13 bytes: 11 for the literal and 2 for the run.
    for (size_t capacity : {0, 1, 10, 12}) {
        SCOPED_TRACE(capacity);
        // The buffer is longer than the capacity told to the sink, so a write beyond the capacity
        // lands in guard bytes and is seen. A capacity of 12 would hold the whole literal and half
        // of the run.
        Bytes out(capacity + GUARD_BYTES, GUARD_VALUE);
        PackBitsBufferSink sink(out.data(), capacity);
        EXPECT_FALSE(EncodePackBitsRow(row.data(), row.size(), ILBM_PACKBITS_LIMITS, sink));
        EXPECT_LE(sink.length(), capacity);
        EXPECT_EQ(Bytes(out.begin() + capacity, out.end()), Repeat(GUARD_BYTES, GUARD_VALUE));
    }
    // Exactly the needed size must succeed, which shows that the encoder does not ask for spare
    // room.
    Bytes out(13);
    PackBitsBufferSink sink(out.data(), out.size());
    EXPECT_TRUE(EncodePackBitsRow(row.data(), row.size(), ILBM_PACKBITS_LIMITS, sink));
    EXPECT_EQ(out, LiteralPacket(Distinct(10)) + RunPacket(10, 1));
}

// --- Interoperability ----------------------------------------------------------

constexpr size_t MACPAINT_ROW_BYTES = 72;
// With 72 bytes, or 576 pixels, a row, this gives the 576 by 720 page that PbmFile names in its
// header.
constexpr size_t MACPAINT_ROWS = 720;
constexpr size_t MACPAINT_HEADER_BYTES = 512;

// A page of bands: runs, noise and pairs, set bits black as in both formats.
Bytes MacPaintPage() {
    std::mt19937 random(576);
    Bytes bits;
    // Bands of 40 rows take turns through the three patterns, so each kind comes back several
    // times down the page.
    for (size_t y = 0; y < MACPAINT_ROWS; ++y)
        for (size_t x = 0; x < MACPAINT_ROW_BYTES; ++x)
            switch (y / 40 % 3) {
            // Stretches of nine equal bytes, black and white in turn, which swap every 30 rows.
            case 0: bits.push_back((x / 9 + y / 30) % 2 ? 0xFF : 0x00); break;
            case 1: bits.push_back((uint8_t)random()); break;
            // Pairs of 0x0F alternate with two bytes that count up, such as 0, 1, 0x0F, 0x0F in a
            // row where y is a multiple of 256.
            default: bits.push_back(x / 2 % 2 ? 0x0F : (uint8_t)(y + x)); break;
            }
    return bits;
}

// A raw PBM: the text header and then the packed rows. 576 is a multiple of 8, so a row is exactly
// 72 bytes and the page can follow unchanged.
Bytes PbmFile(const Bytes& bits) { return Bytes{'P', '4', '\n', '5', '7', '6', ' ', '7', '2', '0', '\n'} + bits; }

TEST(PackBitsInteropTest, MacPaintRowsTravelBothWaysWithNetpbm) {
    for (const char* tool : {"pbmtomacp", "macptopbm"})
        if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    const Bytes page = MacPaintPage();
    const std::string pbm = ScratchPath("packbits-page.pbm");
    WriteFileBytes(pbm, PbmFile(page));

    // Their rows through our decoder.
    const std::string theirs = ScratchPath("packbits-theirs.mac");
    ASSERT_EQ(RunCommand("pbmtomacp '" + pbm + "' > '" + theirs + "' 2>/dev/null"), 0);
    const Bytes file = ReadFileBytes(theirs);
    // Must hold before the subtraction below, which is unsigned and would wrap to a huge length
    // for a shorter file.
    ASSERT_GT(file.size(), MACPAINT_HEADER_BYTES);
    // The rows have no lengths of their own, so a single source runs through all 720 and each row
    // has to end where the next begins.
    PackBitsMemorySource source(file.data() + MACPAINT_HEADER_BYTES, file.size() - MACPAINT_HEADER_BYTES);
    Bytes decoded;
    for (size_t row = 0; row < MACPAINT_ROWS; ++row)
        decoded = decoded + DecodeGuarded(source, MACPAINT_ROW_BYTES, PackBitsControl128::RunOf129);
    EXPECT_EQ(decoded, page);

    // Our rows through their decoder.
    Bytes ours(MACPAINT_HEADER_BYTES, 0);
    ours[3] = 2;  // version
    // Each row is encoded by itself, so no packet reaches over a row's end.
    for (size_t row = 0; row < MACPAINT_ROWS; ++row)
        ours = ours + Encode(Slice(page, row * MACPAINT_ROW_BYTES, (row + 1) * MACPAINT_ROW_BYTES),
                             MACPAINT_PACKBITS_LIMITS);
    const std::string mac = ScratchPath("packbits-ours.mac");
    const std::string back = ScratchPath("packbits-ours.pbm");
    WriteFileBytes(mac, ours);
    ASSERT_EQ(RunCommand("macptopbm '" + mac + "' > '" + back + "' 2>/dev/null"), 0);
    // The whole file is compared, header text included, so a wrong size fails as well as a wrong
    // pixel.
    EXPECT_EQ(ReadFileBytes(back), PbmFile(page));
}

}  // namespace
