// The installer's archive code: the CRC, member headers, and the -lh5-
// decoder on streams of the peer archiver and on crafted damaged streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ksetup/cmpmember.h"
#include "ksetup/crc16.h"
#include "ksetup/expand.h"
#include "ksetup/expandmember.h"
#include "support/ksetupdata.h"
#include "support/lhafiles.h"
#include "support/shellcommand.h"
#include "tools/cmp/lh5pack.h"

namespace {

using testsupport::Shell;

// Pins the CRC to the published check value of the reflected 16-bit CRC with polynomial 0x8005 and
// a zero start.
TEST(KsetupCrc, CheckValueAndPieces) {
    const char* digits = "123456789";
    EXPECT_EQ(0xBB3D, UpdateCrc16(0, (const uint8_t*)digits, 9));
    // The register carries over between pieces.
    const uint16_t first = UpdateCrc16(0, (const uint8_t*)digits, 4);
    EXPECT_EQ(0xBB3D, UpdateCrc16(first, (const uint8_t*)digits + 4, 5));
    // No bytes leave the register as it was, and the null pointer must not be read.
    EXPECT_EQ(0, UpdateCrc16(0, nullptr, 0));
}

// A header's bytes with the given length byte, name and extra bytes; the
// checksum right unless `checksumDelta`.
std::string HeaderBytes(const std::string& name, size_t declaredExtra, int checksumDelta, int lengthOverride = -1) {
    // Zeroing the member first matters: the name is copied without its terminator, so the zeros
    // already in the field end the string.
    CmpMember member = {};
    member.packedSize = 0;
    member.expandedSize = 0;
    member.timeStamp = 1700000000;
    member.crc = 0;
    std::memcpy(member.name, name.data(), name.size());
    std::string bytes = CmpMemberHeaderBytes(member);
    bytes.append(declaredExtra, 'x');
    // The length byte leaves out itself and the checksum byte. For "A.TXT" the body is 15 fixed
    // bytes and 5 name bytes, so a 22-byte header stores 20; six extra bytes make it 26.
    bytes[0] = (char)(bytes.size() - 2);
    if (lengthOverride >= 0) bytes[0] = (char)lengthOverride;
    unsigned sum = 0;
    // The sum follows the declared length, not the real one, so an overridden length still gets a
    // matching checksum. The first test keeps the loop inside the string when the declared length
    // is larger.
    for (size_t index = 2; index < bytes.size() && index < 2 + (size_t)(unsigned char)bytes[0]; ++index)
        sum += (unsigned char)bytes[index];
    // Only the low eight bits are stored, so a delta of 1 is enough to make the checksum wrong.
    bytes[1] = (char)(sum + checksumDelta);
    return bytes;
}

TEST(KsetupMemberHeader, TableOfHeaders) {
    struct Case {
        const char* what;
        std::string bytes;
        bool endAllowed;
        CmpStatus expected;
    };
    // The length byte still promises 20 bytes, but only 8 follow it.
    std::string shortHeader = HeaderBytes("A.TXT", 0, 0).substr(0, 10);
    // A header of 14 bytes (no room for the name length), checksum right.
    std::string tooShort = HeaderBytes("", 0, 0, 14).substr(0, 16);
    {
        unsigned sum = 0;
        for (size_t index = 2; index < tooShort.size(); ++index) sum += (unsigned char)tooShort[index];
        tooShort[1] = (char)sum;
    }
    // The name length says 9, the header holds 5 name bytes.
    std::string namePast = HeaderBytes("A.TXT", 0, 0);
    // The name length sits at offset 14 of the body, after three 4-byte fields and the 2-byte CRC.
    // The checksum is then made again, so that the name length is the only thing wrong.
    namePast[2 + 14] = 9;
    {
        unsigned sum = 0;
        for (size_t index = 2; index < namePast.size(); ++index) sum += (unsigned char)namePast[index];
        namePast[1] = (char)sum;
    }
    // ReadError stands for input that stops too early, Corrupt for bytes that are there but not
    // acceptable. Apart from the checksum case, the bad headers carry a right checksum, so each
    // reaches the check it is named after.
    const Case cases[] = {
        {"plain", HeaderBytes("THUMBKP.EXE", 0, 0), true, CmpStatus::Ok},
        {"extra header bytes are ignored", HeaderBytes("A.TXT", 6, 0), true, CmpStatus::Ok},
        {"end byte", std::string(1, '\0'), true, CmpStatus::End},
        {"end byte in a single-member file", std::string(1, '\0'), false, CmpStatus::Corrupt},
        {"nothing at all", "", true, CmpStatus::ReadError},
        {"file ends inside the header", shortHeader, true, CmpStatus::ReadError},
        {"bad checksum", HeaderBytes("A.TXT", 0, 1), true, CmpStatus::Corrupt},
        {"header shorter than 15 bytes", tooShort, true, CmpStatus::Corrupt},
        {"name past the header", namePast, true, CmpStatus::Corrupt},
        {"backslash", HeaderBytes("..\\WIN.INI", 0, 0), true, CmpStatus::Corrupt},
        {"slash", HeaderBytes("A/B", 0, 0), true, CmpStatus::Corrupt},
        {"drive", HeaderBytes("C:X", 0, 0), true, CmpStatus::Corrupt},
        {"parent", HeaderBytes("..", 0, 0), true, CmpStatus::Corrupt},
        {"dot", HeaderBytes(".", 0, 0), true, CmpStatus::Corrupt},
        {"empty name", HeaderBytes("", 0, 0), true, CmpStatus::Corrupt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        CmpMemorySource source((const uint8_t*)test.bytes.data(), test.bytes.size());
        CmpInput input(&source);
        CmpMember member;
        EXPECT_EQ(test.expected, ReadCmpMember(input, test.endAllowed, &member));
        // The member starts uninitialised, so its fields are looked at only after Ok.
        if (test.expected == CmpStatus::Ok) {
            EXPECT_EQ(1700000000u, member.timeStamp);
        }
    }
}

TEST(KsetupMemberHeader, FieldsAreLittleEndian) {
    // Every byte within a size or time field differs, so a swapped byte order or two mixed-up
    // fields would show in the comparison.
    CmpMember written = {};
    written.packedSize = 0x01020304;
    written.expandedSize = 0x0A0B0C0D;
    written.timeStamp = 0x61626364;
    written.crc = 0xBEEF;
    std::strcpy(written.name, "SETUP.INF");
    const std::string bytes = CmpMemberHeaderBytes(written);
    // Length and checksum bytes, then the fixed fields, then the name without a terminator.
    ASSERT_EQ(2u + 15 + 9, bytes.size());
    EXPECT_EQ(0x04, (unsigned char)bytes[2]);
    EXPECT_EQ(0xEF, (unsigned char)bytes[2 + 12]);
    CmpMemorySource source((const uint8_t*)bytes.data(), bytes.size());
    CmpInput input(&source);
    CmpMember read;
    ASSERT_EQ(CmpStatus::Ok, ReadCmpMember(input, false, &read));
    EXPECT_EQ(written.packedSize, read.packedSize);
    EXPECT_EQ(written.expandedSize, read.expandedSize);
    EXPECT_EQ(written.timeStamp, read.timeStamp);
    EXPECT_EQ(written.crc, read.crc);
    EXPECT_STREQ("SETUP.INF", read.name);
}

// Decodes a raw stream in pieces of `piece` bytes; the status of the first
// failure, or Ok with the bytes.
CmpStatus DecodeStream(const std::vector<uint8_t>& stream, size_t expandedSize, unsigned piece,
                       std::vector<uint8_t>* out) {
    CmpMemorySource source(stream.data(), stream.size());
    CmpInput input(&source);
    // A raw stream has no member header to give a packed size, so the limit is the whole stream.
    input.LimitPacked((uint32_t)stream.size());
    auto decoder = std::make_unique<Lh5Decoder>();
    CmpStatus status = decoder->Start(&input);
    // The loop stops on the number of bytes wanted, not on the end of the stream. With an expanded
    // size of 0 it never runs, and the result is just the status of Start.
    while (status == CmpStatus::Ok && out->size() < expandedSize) {
        // The last piece is cut to what is left: 40000 bytes in pieces of 8192 are four full
        // pieces and one of 7232.
        const unsigned count = (unsigned)std::min<size_t>(piece, expandedSize - out->size());
        status = decoder->ExpandBytes(count);
        if (status != CmpStatus::Ok) break;
        // One call may hand its bytes back in two spans. They must add up to the count asked for,
        // and they are appended first span first.
        EXPECT_EQ(count, decoder->FirstPieceBytes() + decoder->SecondPieceBytes());
        out->insert(out->end(), decoder->FirstPiece(), decoder->FirstPiece() + decoder->FirstPieceBytes());
        out->insert(out->end(), decoder->SecondPiece(), decoder->SecondPiece() + decoder->SecondPieceBytes());
    }
    // After a failure, out still holds the pieces decoded before it, but nothing of the piece that
    // failed.
    return status;
}

// Runs jlha on sample data in a scratch directory, so that the decoder is tested on streams that
// our own packer did not make. Without jlha, the skip in SetUp keeps the test bodies from running.
class KsetupPeerStreams : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = testsupport::ScratchDirectory("ksetup-peer");
        if (Shell("command -v jlha >/dev/null").status != 0) GTEST_SKIP() << "jlha is not installed";
    }

    // The -lh5- stream that the peer archiver makes of `bytes`.
    testsupport::LhaMember PeerStream(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The name ends up between single quotes in a shell command, so it must not contain a
        // quote itself.
        const std::string file = directory_ + "/" + name;
        const std::string archive = directory_ + "/" + name + ".lzh";
        testsupport::WriteBytes(file, bytes);
        // An archive left by an earlier run must go: the status of jlha is not looked at, and an
        // old file would hide a failed run.
        std::remove(archive.c_str());
        Shell("cd '" + directory_ + "' && jlha c0o5q '" + archive + "' '" + name + "' >/dev/null 2>&1");
        testsupport::LhaMember member;
        // A failed expectation does not stop the test here; the caller's assertions on method and
        // size do.
        EXPECT_TRUE(testsupport::FirstLhaMember(testsupport::ReadBytes(archive), &member)) << archive;
        return member;
    }

    std::string directory_;
};

TEST_F(KsetupPeerStreams, DecodeToTheOriginalInAnyPieces) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"text.txt", testsupport::SampleText()},
        {"ourexe.bin", testsupport::OurExecutable()},
        {"blocks.bin", testsupport::StructuredBinary(700000)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_GT(test.bytes.size(), 1000u);
        const testsupport::LhaMember member = PeerStream(test.name, test.bytes);
        // An archiver may store data unpacked under another method, and such bytes would mean
        // nothing to this decoder.
        ASSERT_EQ("-lh5-", member.method);
        ASSERT_EQ(test.bytes.size(), member.originalSize);
        EXPECT_EQ(member.crc, UpdateCrc16(0, test.bytes.data(), test.bytes.size()));
        // Pieces of 7 do not divide the 8 KB window, so piece borders fall at shifting places in
        // it, while 8192 asks for a whole window at once.
        for (unsigned piece : {1u, 7u, 8192u}) {
            // Pieces of one byte only over the start: the decoder is the same.
            const size_t size = piece == 1 ? std::min<size_t>(test.bytes.size(), 70000) : test.bytes.size();
            std::vector<uint8_t> out;
            ASSERT_EQ(CmpStatus::Ok, DecodeStream(member.stream, size, piece, &out)) << "pieces of " << piece;
            // Compares only as many bytes as were decoded, since the one-byte run stops at 70000.
            // DecodeStream returns Ok with exactly the size asked for, so the original is never
            // read past its end.
            ASSERT_TRUE(std::equal(out.begin(), out.end(), test.bytes.begin())) << "pieces of " << piece;
        }
    }
}

TEST(KsetupDecoder, MatchesCrossPieceBoundaries) {
    // A 1000-byte pattern repeated: every 8192-byte piece ends inside a match.
    std::vector<uint8_t> bytes = testsupport::StructuredBinary(1000);
    while (bytes.size() < 40000) bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 1000);
    const std::vector<uint8_t> stream = CompressLh5(bytes.data(), bytes.size());
    // Such a small stream shows that the repeats really were packed as matches; with literals
    // alone the test would prove nothing about borders.
    EXPECT_LT(stream.size(), 2000u);
    // The two odd sizes move the border by a byte or more each time, so matches are split at
    // different points.
    for (unsigned piece : {8192u, 8191u, 4095u}) {
        std::vector<uint8_t> out;
        ASSERT_EQ(CmpStatus::Ok, DecodeStream(stream, bytes.size(), piece, &out));
        EXPECT_EQ(bytes, out) << "pieces of " << piece;
    }
}

// Collects the expanded bytes in memory. Pieces are counted in BeforePiece and not in Write, so
// the count does not depend on how many writes deliver one piece.
class VectorSink : public CmpPieceSink {
public:
    bool Write(const uint8_t* bytes, unsigned count) override {
        data.insert(data.end(), bytes, bytes + count);
        return true;
    }
    std::vector<uint8_t> data;
    int pieces = 0;
    CmpStatus BeforePiece() override {
        ++pieces;
        return CmpStatus::Ok;
    }
};

// An archive of members made by our packer, and the member headers.
std::string PackMembers(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, int crcDelta = 0) {
    std::string archive;
    for (const auto& [name, bytes] : files) {
        const std::vector<uint8_t> stream = CompressLh5(bytes.data(), bytes.size());
        CmpMember member = {};
        member.packedSize = (uint32_t)stream.size();
        member.expandedSize = (uint32_t)bytes.size();
        member.timeStamp = 1600000000;
        // A nonzero delta spoils only the stored CRC; the header checksum is made afterwards and
        // stays right.
        member.crc = (uint16_t)(UpdateCrc16(0, bytes.data(), bytes.size()) + crcDelta);
        std::strcpy(member.name, name.c_str());
        archive += CmpMemberHeaderBytes(member);
        archive.append(stream.begin(), stream.end());
    }
    // The zero stands where the next header's length byte would be, which ReadCmpMember reports as
    // End.
    return archive + std::string(1, '\0');
}

TEST(KsetupExpandMember, MembersInTurnEmptyAndWrongCrc) {
    const std::vector<uint8_t> text = testsupport::SampleText();
    const std::string archive = PackMembers({{"EMPTY.DAT", {}}, {"TEXT.TXT", text}, {"ONE.BIN", {42}}});
    CmpMemorySource source((const uint8_t*)archive.data(), archive.size());
    CmpInput input(&source);
    // One decoder serves all members, including those after a failed one, so nothing of an earlier
    // member may leak into the next.
    auto decoder = std::make_unique<Lh5Decoder>();
    std::vector<std::vector<uint8_t>> expanded;
    CmpMember member;
    CmpStatus status;
    while ((status = ReadCmpMember(input, true, &member)) == CmpStatus::Ok) {
        // A new sink starts its piece count at zero. The expected count rounds up: 0 bytes give no
        // piece, 1 byte gives one and 8193 bytes give two.
        VectorSink sink;
        ASSERT_EQ(CmpStatus::Ok, ExpandMember(input, member, *decoder, sink)) << member.name;
        // Pieces of at most 8192 bytes.
        EXPECT_EQ((member.expandedSize + 8191) / 8192, (unsigned)sink.pieces);
        expanded.push_back(sink.data);
    }
    // The loop also stops on errors, so this tells the proper end from a damaged header. It also
    // shows that each ExpandMember left the input exactly at the next header.
    EXPECT_EQ(CmpStatus::End, status);
    ASSERT_EQ(3u, expanded.size());
    EXPECT_TRUE(expanded[0].empty());
    EXPECT_EQ(text, expanded[1]);
    EXPECT_EQ(std::vector<uint8_t>{42}, expanded[2]);

    // A wrong CRC is found after every piece has been written.
    const std::string damaged = PackMembers({{"TEXT.TXT", text}}, 1);
    CmpMemorySource damagedSource((const uint8_t*)damaged.data(), damaged.size());
    CmpInput damagedInput(&damagedSource);
    ASSERT_EQ(CmpStatus::Ok, ReadCmpMember(damagedInput, true, &member));
    VectorSink sink;
    EXPECT_EQ(CmpStatus::Corrupt, ExpandMember(damagedInput, member, *decoder, sink));
    // The sink already has the full text when Corrupt is returned, so a caller that must not keep
    // bad output has to discard it itself.
    EXPECT_EQ(text, sink.data);

    // An archive that ends inside a member's packed data is a read error.
    const std::string cut = PackMembers({{"TEXT.TXT", text}}).substr(0, 200);
    // The header takes 2 + 15 + 8 = 25 of the 200 bytes, so it still reads as Ok and the input
    // runs out in the packed data.
    CmpMemorySource cutSource((const uint8_t*)cut.data(), cut.size());
    CmpInput cutInput(&cutSource);
    ASSERT_EQ(CmpStatus::Ok, ReadCmpMember(cutInput, true, &member));
    VectorSink cutSink;
    EXPECT_EQ(CmpStatus::ReadError, ExpandMember(cutInput, member, *decoder, cutSink));
}

// Bits written most significant first, for crafted streams.
class Bits {
public:
    Bits& Put(unsigned count, unsigned value) {
        for (unsigned bit = count; bit-- > 0;) {
            // A new zero byte is started at every eighth bit, so unwritten low bits stay zero.
            // Put(3, 5) on an empty object gives the single byte 0xA0.
            if (used_ % 8 == 0) bytes.push_back(0);
            if ((value >> bit) & 1) bytes.back() |= (uint8_t)(0x80 >> (used_ % 8));
            ++used_;
        }
        return *this;
    }
    std::vector<uint8_t> bytes;

private:
    unsigned used_ = 0;
};

// A pre-tree of two codes of one bit: symbols 3 and 4 (lengths 1 and 2).
Bits& TwoCodePreTree(Bits& bits) {
    // Symbol 3 gets the code 0 and symbol 4 the code 1. After this tree, Put(1, 0) therefore
    // writes a literal length of 1 and Put(1, 1) a length of 2.
    bits.Put(5, 5);                        // five lengths
    bits.Put(3, 0).Put(3, 0).Put(3, 0);    // symbols 0 to 2 unused
    bits.Put(2, 0);                        // no zeros after the third
    return bits.Put(3, 1).Put(3, 1);       // symbols 3 and 4: one bit each
}

TEST(KsetupDecoder, DamagedStreamsAreCorrupt) {
    struct Case {
        const char* what;
        Bits bits;
    };
    std::vector<Case> cases;
    // Each block opens with a 16-bit count of its codes, which may not be 0.
    cases.push_back({"empty block", Bits().Put(16, 0)});
    cases.push_back({"pre-tree count above 19", Bits().Put(16, 1).Put(5, 20)});
    // A count of 0 means that one symbol, given in the next five bits, is the whole tree. Symbols
    // end at 18, so 25 is out of range.
    cases.push_back({"single pre-tree code out of range", Bits().Put(16, 1).Put(5, 0).Put(5, 25)});
    {
        Bits bits;
        // Three set bits mean a length of 7 or more, and each further 1 adds one until a 0 ends
        // it: 7 + 10 = 17.
        bits.Put(16, 1).Put(5, 1).Put(3, 7);
        for (int one = 0; one < 10; ++one) bits.Put(1, 1);  // 17 and on
        cases.push_back({"length above 16", bits.Put(1, 0)});
    }
    // Three lengths are read, then a run of 2 zeros would reach 5 entries where the count allows
    // 4.
    cases.push_back({"pre-tree zeros past its count", Bits().Put(16, 1).Put(5, 4).Put(3, 1).Put(3, 1).Put(3, 0).Put(2, 2)});
    // Lengths 1 and 2 use 1/2 + 1/4 of the code space, so some bit patterns would have no symbol.
    // The next case has three one-bit codes, which need 3/2 of it.
    cases.push_back({"incomplete pre-tree", Bits().Put(16, 1).Put(5, 4).Put(3, 1).Put(3, 2).Put(3, 0).Put(2, 0).Put(3, 0)});
    cases.push_back({"over-full pre-tree", Bits().Put(16, 1).Put(5, 3).Put(3, 1).Put(3, 1).Put(3, 1).Put(2, 0)});
    {
        Bits bits;
        bits.Put(16, 1);
        TwoCodePreTree(bits).Put(9, 511);
        cases.push_back({"literal count above 510", bits});
    }
    {
        Bits bits;
        bits.Put(16, 1);
        // The literal table has 510 symbols, 0 to 509: 256 byte values and 254 match lengths. 510
        // is the first value past it.
        TwoCodePreTree(bits).Put(9, 0).Put(9, 510);
        cases.push_back({"single literal code out of range", bits});
    }
    {
        // A pre-tree whose symbol 1 (a run of zeros) has a code: a run of 3 +
        // 15 zeros in a table of 5 lengths.
        Bits bits;
        bits.Put(16, 1).Put(5, 4).Put(3, 0).Put(3, 1).Put(3, 0).Put(2, 0).Put(3, 1);
        // Code 0 is symbol 1 here, and its run length is in the next four bits: 3 + 15 = 18 zeros
        // against a table of 5.
        bits.Put(9, 5).Put(1, 0).Put(4, 15);
        cases.push_back({"literal zero run past the table", bits});
    }
    {
        Bits bits;
        bits.Put(16, 1);
        // The literal code: two lengths of one bit (pre-tree symbol 3, code 0).
        TwoCodePreTree(bits).Put(9, 2).Put(1, 0).Put(1, 0);
        // The two one-bit literal codes form a complete tree, so decoding gets as far as the
        // position table, whose four-bit count can hold 15.
        cases.push_back({"position count above 14", bits.Put(4, 15)});
    }
    {
        Bits bits;
        bits.Put(16, 1);
        TwoCodePreTree(bits).Put(9, 2).Put(1, 0).Put(1, 0);
        cases.push_back({"single position code out of range", bits.Put(4, 0).Put(4, 14)});
    }
    {
        Bits bits;
        bits.Put(16, 1);
        // Literal lengths 1 and 2 for symbols 0 and 1: incomplete.
        TwoCodePreTree(bits).Put(9, 2).Put(1, 0).Put(1, 1);
        // Symbol 0 has the code 0 and symbol 1 the code 10, which leaves 11 without a meaning.
        cases.push_back({"incomplete literal code", bits});
    }
    for (Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The padding also keeps the input from running out first, which could show as ReadError
        // instead of the damage under test.
        test.bits.Put(16, 0);  // room for the decoder's look-ahead
        std::vector<uint8_t> out;
        EXPECT_EQ(CmpStatus::Corrupt, DecodeStream(test.bits.bytes, 100, 8192, &out));
    }
}

TEST(KsetupDecoder, SingleCodeFormsDecode) {
    // One block of 5 codes: the literal 'A' as a code of no bits.
    Bits bits;
    // The fields are the block count, then a zero count and a single symbol for the pre-tree, the
    // literals and the positions. That is 52 bits in all; the five output bytes take no further
    // bits, so only the block count says how many there are.
    bits.Put(16, 5).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 'A').Put(4, 0).Put(4, 0);
    std::vector<uint8_t> out;
    ASSERT_EQ(CmpStatus::Ok, DecodeStream(bits.bytes, 5, 8192, &out));
    EXPECT_EQ(std::vector<uint8_t>(5, 'A'), out);
}

TEST(KsetupPacker, RoundTripsThroughOurDecoderAndThePeer) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> runs;
    // Runs grow from 300 to 4083 bytes. Each is longer than 256, the longest match of the format,
    // so each needs several matches.
    for (int run = 0; run < 40; ++run) runs.insert(runs.end(), 300 + run * 97, (uint8_t)(run * 37));
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"long runs", runs},
        {"random bytes", testsupport::RandomBytes(150000, 7)},
        {"text", testsupport::SampleText()},
        {"our exe", testsupport::OurExecutable()},
        {"blocks", testsupport::StructuredBinary(400000)},
    };
    // Unlike jlha in the fixture, a missing lhasa does not skip the test; the round trip through
    // our own decoder still runs.
    const bool peer = Shell("command -v lhasa >/dev/null").status == 0;
    const std::string directory = testsupport::ScratchDirectory("ksetup-packer");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<uint8_t> stream = CompressLh5(test.bytes.data(), test.bytes.size());
        std::vector<uint8_t> out;
        ASSERT_EQ(CmpStatus::Ok, DecodeStream(stream, test.bytes.size(), 8192, &out));
        EXPECT_EQ(test.bytes, out);
        if (!peer) continue;
        const std::string archive = directory + "/peer.lzh";
        const std::string expanded = directory + "/member.bin";
        // All cases extract to the same file, so a leftover from the previous case must not pass
        // for the result of this one.
        std::remove(expanded.c_str());
        // The wrapper gives the peer the raw stream with its expanded size and our CRC in a header
        // it can read.
        testsupport::WriteBytes(archive, testsupport::WrapInLhaLevel0("member.bin", stream, (uint32_t)test.bytes.size(),
                                                                      UpdateCrc16(0, test.bytes.data(), test.bytes.size())));
        const auto run = Shell("cd '" + directory + "' && lhasa xf peer.lzh 2>&1");
        EXPECT_EQ(0, run.status) << run.out;
        EXPECT_EQ(test.bytes, testsupport::ReadBytes(expanded));
    }
}

}  // namespace
