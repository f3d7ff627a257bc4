// Byte order and path helpers that every format and the album file share.
#include <gtest/gtest.h>

#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/paths.h"

TEST(ByteOrder, ReadsAndWritesBothOrders) {
    const BYTE bytes[4] = {0x12, 0x34, 0x56, 0xF8};
    EXPECT_EQ(GetLittleWord(bytes), 0x3412);
    EXPECT_EQ(GetBigWord(bytes), 0x1234);
    EXPECT_EQ(GetLittleDword(bytes), 0xF8563412u);  // the top byte's high bit stays unsigned
    EXPECT_EQ(GetBigDword(bytes), 0x123456F8u);

    BYTE out[4] = {};
    PutLittleDword(out, 0xF8563412u);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    PutBigDword(out, 0x123456F8u);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    PutLittleWord(out, 0xABCD);
    EXPECT_EQ(out[0], 0xCD);
    EXPECT_EQ(out[1], 0xAB);
    PutBigWord(out, 0xABCD);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);
}

TEST(Paths, FileNameOffsetIsBehindTheLastSeparator) {
    struct Case {
        const char* path;
        size_t offset;
    };
    const Case cases[] = {
        {"c:\\a\\b.gif", 5},   {"b.gif", 0},        {"/home/a/B.gif", 8}, {"z:\\home/a\\x.bmp", 10},
        {"c:\\dir\\", 7},      {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNameOffset(c.path), c.offset) << c.path;
    EXPECT_EQ(FileNameOffset(nullptr), 0u);
    // A colon separates a drive only where drives exist.
#ifdef _WIN32
    EXPECT_EQ(FileNameOffset("a:name.gif"), 2u);
#else
    EXPECT_EQ(FileNameOffset("a:name.gif"), 0u);
#endif
}
