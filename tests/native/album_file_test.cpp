// The album file: the run-length code, the header byte for byte, version 1
// files, damaged files, merging, progress and abort, and saves that fail or
// are aborted leaving the previous file as it was.
#include "album_fixtures.h"

#include <signal.h>
#include <sys/resource.h>

namespace albumtest {
namespace {

// Low byte first, whatever the machine's own order: 640 goes out as 128, 2, 0, 0.
void Put32(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back((BYTE)(value >> (8 * i)));
}
// A field of fixed size: short text is filled up with zeros, longer text is cut at size and then
// has no terminator. "cat" in 12 bytes is three letters and nine zeros.
void PutField(std::vector<BYTE>& out, const char* text, size_t size) {
    std::vector<BYTE> field(size, 0);
    std::memcpy(field.data(), text, std::min(std::strlen(text), size));
    out.insert(out.end(), field.begin(), field.end());
}

// An album file built from the layout, independently of the writer.
struct FileBuilder {
    std::vector<BYTE> bytes;
    // Header layout: the 15-byte mark, four bytes of which the last is the version (offset 18),
    // the title at 19, the count at 69, the creation time at 73, then zeros up to 1024. The count
    // is written as given, so for a file that loads it must equal the number of Record calls that
    // follow.
    explicit FileBuilder(BYTE version, DWORD count, const char* title = "Built", DWORD created = 777) {
        PutField(bytes, "KELP ALBUM FILE", 15);
        bytes.push_back(0);
        bytes.push_back(1);
        bytes.push_back(0);
        bytes.push_back(version);
        PutField(bytes, title, 50);
        Put32(bytes, count);
        Put32(bytes, created);
        bytes.resize(1024, 0);
        this->version = version;
    }
    // One record; `coded` are the run-length coded pixels of a w x h thumbnail.
    void Record(const char* diskId, const char* path, DWORD width, DWORD height, const char* keyword,
                const char* comment, LONG w, LONG h, const std::vector<BYTE>& coded) {
        // The 12-byte disk ID is what sets the records of the two versions apart: the fields
        // before the thumbnail's header take 804 bytes in version 2 and 792 in version 1.
        if (version == 2) PutField(bytes, diskId, 12);
        PutField(bytes, path, 256);
        // The image's width and height, 24 bits, the size of its pixels without row padding, then
        // two fixed values; the last, 123456, comes back as fileDate.
        for (DWORD v : {width, height, 24u, 3u * width * height, 5000u, 123456u}) Put32(bytes, v);
        std::vector<BYTE> keywords(250, 0);
        std::memcpy(keywords.data(), keyword, std::strlen(keyword));
        bytes.insert(bytes.end(), keywords.begin(), keywords.end());
        PutField(bytes, comment, 262);
        Put32(bytes, 40);
        Put32(bytes, (DWORD)w);
        Put32(bytes, (DWORD)h);
        bytes.push_back(1);
        bytes.push_back(0);
        bytes.push_back(8);
        bytes.push_back(0);
        Put32(bytes, 0);
        // Rows are rounded up to four bytes: a width of 1 gives 4 bytes a row and a width of 10
        // gives 12, so the coded pixels must cover the padding too.
        Put32(bytes, (DWORD)(((w * 8 + 31) / 32) * 4 * h));
        for (int i = 0; i < 4; ++i) Put32(bytes, 0);
        // Added as they are, so a test can hand in runs that do not fit the thumbnail.
        bytes.insert(bytes.end(), coded.begin(), coded.end());
    }
    BYTE version;
};

std::vector<BYTE> Encode(const std::vector<BYTE>& pixels) {
    // The longest output is two bytes a pixel, for single values of 192 and up; the buffer has
    // room for that and is then cut to the length returned.
    std::vector<BYTE> out(2 * pixels.size() + 2);
    out.resize(EncodeThumbnailRuns(pixels.data(), (DWORD)pixels.size(), out.data()));
    return out;
}

TEST(ThumbnailRuns, VectorsOfTheCode) {
    std::vector<BYTE> sixThousandFourHundredFives;
    for (int i = 0; i < 101; ++i) {
        sixThousandFourHundredFives.push_back(255);
        sixThousandFourHundredFives.push_back(5);
    }
    // 6400 = 101 x 63 + 37: a run holds at most 63 pixels, and the rest is coded as 192 + 37 =
    // 229.
    sixThousandFourHundredFives.push_back(229);
    sixThousandFourHundredFives.push_back(5);
    EXPECT_EQ(Encode(std::vector<BYTE>(6400, 5)), sixThousandFourHundredFives);

    // A run is the byte 192 + length and then the value. A single value below 192 stands for
    // itself; from 192 on it would look like a count, so even one pixel needs 193 before it.
    const struct {
        std::vector<BYTE> pixels;
        std::vector<BYTE> coded;
    } cases[] = {
        {{200}, {193, 200}},
        {{192}, {193, 192}},
        {{191}, {191}},
        {{0}, {0}},
        {{7, 7}, {194, 7}},
        {{1, 2, 2, 3}, {1, 194, 2, 3}},
        {std::vector<BYTE>(63, 9), {255, 9}},
        {std::vector<BYTE>(64, 9), {255, 9, 9}},          // 63 and then a single literal
        {std::vector<BYTE>(64, 250), {255, 250, 193, 250}},  // a single 250 needs a count
        {std::vector<BYTE>(126, 9), {255, 9, 255, 9}},
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.pixels), c.coded) << c.pixels.size() << " pixels";
}

class AlbumFile : public AlbumTest {
protected:
    // The three thumbnails cover different ground: 80 wide needs no row padding, 10 wide is padded
    // to 12, and 1 x 1 takes four bytes. The fills 200 and 191 lie on either side of the value
    // from which a single pixel needs a count.
    void MakeThreeEntries() {
        std::strcpy(theAlbum.title, "Holiday 1994");
        theAlbum.creationTime = 0x2E8B1C40;
        AlbumEntry a = MakeEntry("z:\\pics\\a.bmp", 640, 480);
        std::strcpy(a.keywords[0], "beach");
        std::strcpy(a.comment, "line one\nline two");
        std::memcpy(a.diskId, "holiday_disk", 12);  // twelve characters, no terminator
        AppendRaw(a, 80, 60, 5);
        AppendRaw(MakeEntry("z:\\pics\\b.gif", 10, 10), 10, 10, 200);
        AppendRaw(MakeEntry("z:\\pics\\c.jpg", 1, 1), 1, 1, 191);
    }
    std::vector<std::vector<BYTE>> AllThumbnails() {
        std::vector<std::vector<BYTE>> all;
        for (DWORD i = 0; i < theAlbum.count; ++i) all.push_back(Thumbnail(i));
        return all;
    }
    // The first n pixel bytes of thumbnail `index`.
    std::vector<BYTE> Pixels(DWORD index, size_t n) {
        std::vector<BYTE> slot = Thumbnail(index);
        return std::vector<BYTE>(slot.begin() + 40, slot.begin() + 40 + n);
    }
    std::vector<std::string> FilesInDirectory() {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(directory_))
            names.push_back(item.path().filename().string());
        // directory_iterator promises no order, so the names are sorted for comparing. The whole
        // directory is listed, which shows up a temporary file that a save left behind.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AlbumFile, HeaderAndFirstRecordByteForByte) {
    MakeThreeEntries();
    std::string path = PathIn("holiday.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    std::vector<BYTE> bytes = ReadFileBytes(path);

    FileBuilder expected(2, 3, "Holiday 1994", 0x2E8B1C40);
    // Fatal, because the range compared next reaches to byte 1024.
    ASSERT_GE(bytes.size(), 1024u);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 1024), expected.bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), "KELP ALBUM FILE");
    // Offset 69 is 15 + 4 + 50, the low byte of the count; 73 and 76 hold the lowest and the
    // highest byte of 0x2E8B1C40.
    EXPECT_EQ(bytes[18], 2);
    EXPECT_EQ(bytes[69], 3);
    EXPECT_EQ(bytes[73], 0x40);
    EXPECT_EQ(bytes[76], 0x2E);

    // Disk ID, path, six numbers, keywords, comment, header, then 4800 fives
    // as 76 pairs (255, 5) and (192 + 12, 5).
    size_t at = 1024;
    EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 12), "holiday_disk");
    at += 12;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[at])), "z:\\pics\\a.bmp");
    at += 256;
    // 640 = 2 x 256 + 128, so the two bytes are 128 and 2.
    EXPECT_EQ(bytes[at], 640 % 256);
    EXPECT_EQ(bytes[at + 1], 640 / 256);
    at += 24;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[at])), "beach");
    at += 250;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[at])), "line one\nline two");
    at += 262;
    EXPECT_EQ(bytes[at], 40);
    EXPECT_EQ(bytes[at + 4], 80);
    EXPECT_EQ(bytes[at + 8], 60);
    at += 40;
    for (int pair = 0; pair < 76; ++pair) {
        EXPECT_EQ(bytes[at + 2 * pair], 255);
        EXPECT_EQ(bytes[at + 2 * pair + 1], 5);
    }
    EXPECT_EQ(bytes[at + 152], 192 + 12);
    EXPECT_EQ(bytes[at + 153], 5);
    at += 154;
    // The second record's pixels: 120 bytes of 200 as (255, 200), (249, 200);
    // the third's: its four bytes (pixel and padding) of 191 as (196, 191).
    size_t second = at + 12 + 256 + 24 + 250 + 262 + 40;
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + second, bytes.begin() + second + 4),
              (std::vector<BYTE>{255, 200, 249, 200}));
    size_t third = second + 4 + 12 + 256 + 24 + 250 + 262 + 40;
    // Compared up to the end of the file, so nothing may follow the last record.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + third, bytes.end()), (std::vector<BYTE>{196, 191}));
}

TEST_F(AlbumFile, SavedAlbumLoadsBackTheSame) {
    MakeThreeEntries();
    std::string path = PathIn("round.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    std::vector<AlbumEntry> entries;
    for (DWORD i = 0; i < 3; ++i) entries.push_back(Entry(i));
    auto thumbnails = AllThumbnails();

    EmptyAlbum();
    // Cleared by hand, so that the value checked below must come from the file.
    theAlbum.creationTime = 0;
    ASSERT_EQ(OpenAlbum(nullptr, path.c_str()), ERR_NONE);
    EXPECT_EQ(theAlbum.count, 3u);
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(theAlbum.onDisk, 1);
    EXPECT_STREQ(theAlbum.title, "Holiday 1994");
    EXPECT_STREQ(theAlbum.fileName, "round.alb");
    EXPECT_EQ(std::string(theAlbum.directory), directory_.string() + "/");
    EXPECT_EQ(theAlbum.creationTime, 0x2E8B1C40u);
    for (DWORD i = 0; i < 3; ++i) {
        AlbumEntry loaded = Entry(i);
        // memcmp takes in the bytes behind the terminators as well, so the unused part of each
        // text field has to come back unchanged too.
        EXPECT_EQ(std::memcmp(&loaded, &entries[i], sizeof loaded), 0) << "entry " << i;
    }
    EXPECT_EQ(AllThumbnails(), thumbnails);

    // Saving what was loaded gives the same bytes.
    std::string again = PathIn("again.alb");
    ASSERT_EQ(SaveAlbum(nullptr, again.c_str()), ERR_NONE);
    EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(path));
}

TEST_F(AlbumFile, VersionOneLoadsWithEmptyDiskIdsAndSavesAsVersionTwo) {
    FileBuilder v1(1, 2, "Old one", 99);
    // 4 x 2 pixels without padding, coded as 7 7, 8 8, 200, 250 and two literal 3s. The writer
    // makes a run of the last two, so the saved file is expected to have 194, 3 in their place.
    v1.Record("", "c:\\old\\first.pcx", 320, 200, "cat", "first", 4, 2, {194, 7, 194, 8, 193, 200, 193, 250, 3, 3});
    v1.Record("", "c:\\old\\second.tga", 16, 16, "", "", 1, 1, {196, 9});
    std::string path = PathIn("old.alb");
    WriteFileBytes(path, v1.bytes);

    ASSERT_EQ(OpenAlbum(nullptr, path.c_str()), ERR_NONE);
    ASSERT_EQ(theAlbum.count, 2u);
    EXPECT_STREQ(theAlbum.title, "Old one");
    EXPECT_EQ(theAlbum.creationTime, 99u);
    AlbumEntry first = Entry(0);
    EXPECT_STREQ(first.path, "c:\\old\\first.pcx");
    EXPECT_EQ(first.width, 320u);
    EXPECT_EQ(first.fileDate, 123456u);
    EXPECT_STREQ(first.keywords[0], "cat");
    EXPECT_STREQ(first.comment, "first");
    for (int b = 0; b < 12; ++b) EXPECT_EQ(first.diskId[b], 0);
    std::vector<BYTE> slot = Thumbnail(0);
    EXPECT_EQ(std::vector<BYTE>(slot.begin() + 40, slot.begin() + 48), (std::vector<BYTE>{7, 7, 8, 8, 200, 250, 3, 3}));
    EXPECT_EQ(Pixels(1, 4),
              (std::vector<BYTE>{9, 9, 9, 9}));

    std::string saved = PathIn("new.alb");
    ASSERT_EQ(SaveAlbum(nullptr, saved.c_str()), ERR_NONE);
    FileBuilder v2(2, 2, "Old one", 99);
    v2.Record("", "c:\\old\\first.pcx", 320, 200, "cat", "first", 4, 2, {194, 7, 194, 8, 193, 200, 193, 250, 194, 3});
    v2.Record("", "c:\\old\\second.tga", 16, 16, "", "", 1, 1, {196, 9});
    EXPECT_EQ(ReadFileBytes(saved), v2.bytes);
}

TEST_F(AlbumFile, ARunPastTheThumbnailsEndEndsItAndTheNextRecordFollows) {
    FileBuilder file(2, 2);
    // A row of 2 pixels takes 4 bytes. After 1, 2, 3 one byte is left, and the run of two is
    // dropped whole, not cut to fit, so that byte stays 0. Both bytes of the run have been read by
    // then, which puts the next record's start in the right place.
    file.Record("", "z:\\a.bmp", 2, 1, "", "", 2, 1, {1, 2, 3, 194, 9});  // 3 + 2 > 4 pixels
    file.Record("", "z:\\b.bmp", 2, 1, "", "", 2, 1, {196, 6});
    std::string path = PathIn("runs.alb");
    WriteFileBytes(path, file.bytes);
    ASSERT_EQ(OpenAlbum(nullptr, path.c_str()), ERR_NONE);
    ASSERT_EQ(theAlbum.count, 2u);
    EXPECT_EQ(Pixels(0, 4),
              (std::vector<BYTE>{1, 2, 3, 0}));
    EXPECT_STREQ(Entry(1).path, "z:\\b.bmp");
    EXPECT_EQ(Pixels(1, 4),
              (std::vector<BYTE>{6, 6, 6, 6}));
}

TEST_F(AlbumFile, DamagedAndForeignFilesAreRefused) {
    // One good file of 1870 bytes: 1024 of header, 804 of record fields, 40 of thumbnail header
    // and one run of two bytes. In the offsets below, 1024 + 804 is the start of the thumbnail's
    // header, + 4 its width, + 14 its depth and + 20 its image size.
    FileBuilder good(2, 1);
    good.Record("", "z:\\a.bmp", 2, 1, "", "", 2, 1, {196, 6});
    struct Case {
        const char* name;
        std::function<void(std::vector<BYTE>&)> damage;
        ErrorCode expected;
    };
    // For the huge count, byte 72 is the top byte of the count at 69, so 1 becomes 0x10000001,
    // about 268 million records.
    const Case cases[] = {
        {"magic", [](std::vector<BYTE>& b) { b[3] = 'X'; }, ERR_BAD_ALBUM},
        {"short header", [](std::vector<BYTE>& b) { b.resize(500); }, ERR_BAD_ALBUM},
        {"empty", [](std::vector<BYTE>& b) { b.clear(); }, ERR_BAD_ALBUM},
        {"byte 15", [](std::vector<BYTE>& b) { b[15] = 1; }, ERR_ALBUM_VERSION},
        {"byte 16", [](std::vector<BYTE>& b) { b[16] = 0; }, ERR_ALBUM_VERSION},
        {"byte 17", [](std::vector<BYTE>& b) { b[17] = 2; }, ERR_ALBUM_VERSION},
        {"version 3", [](std::vector<BYTE>& b) { b[18] = 3; }, ERR_ALBUM_VERSION},
        {"version 0", [](std::vector<BYTE>& b) { b[18] = 0; }, ERR_ALBUM_VERSION},
        // A count that the file cannot hold is refused before anything is allocated.
        {"huge count", [](std::vector<BYTE>& b) { b[72] = 0x10; }, ERR_BAD_ALBUM},
        {"count 2 of 1", [](std::vector<BYTE>& b) { b[69] = 2; }, ERR_BAD_ALBUM},
        {"record cut", [](std::vector<BYTE>& b) { b.resize(b.size() - 1); }, ERR_READ_FILE},
        {"thumbnail 81 wide", [](std::vector<BYTE>& b) { b[1024 + 804 + 4] = 81; }, ERR_BAD_ALBUM},
        {"thumbnail size", [](std::vector<BYTE>& b) { b[1024 + 804 + 20] = 200; }, ERR_BAD_ALBUM},
        {"thumbnail depth", [](std::vector<BYTE>& b) { b[1024 + 804 + 14] = 24; }, ERR_BAD_ALBUM},
        // The view hands the stored header to GDI: only the header this
        // program writes is taken.
        {"thumbnail biSize 12", [](std::vector<BYTE>& b) { b[1024 + 804] = 12; }, ERR_BAD_ALBUM},
        {"thumbnail biSize 124", [](std::vector<BYTE>& b) { b[1024 + 804] = 124; }, ERR_BAD_ALBUM},
        {"thumbnail biSize 2^24+40", [](std::vector<BYTE>& b) { b[1024 + 804 + 3] = 1; }, ERR_BAD_ALBUM},
        {"thumbnail 0 planes", [](std::vector<BYTE>& b) { b[1024 + 804 + 12] = 0; }, ERR_BAD_ALBUM},
        {"thumbnail 2 planes", [](std::vector<BYTE>& b) { b[1024 + 804 + 12] = 2; }, ERR_BAD_ALBUM},
        {"thumbnail RLE8", [](std::vector<BYTE>& b) { b[1024 + 804 + 16] = 1; }, ERR_BAD_ALBUM},
        {"thumbnail bitfields", [](std::vector<BYTE>& b) { b[1024 + 804 + 16] = 3; }, ERR_BAD_ALBUM},
        {"thumbnail 257 colours", [](std::vector<BYTE>& b) { b[1024 + 804 + 32] = 1, b[1024 + 804 + 33] = 1; },
         ERR_BAD_ALBUM},
        {"thumbnail 2^31 colours", [](std::vector<BYTE>& b) { b[1024 + 804 + 35] = 0x80; }, ERR_BAD_ALBUM},
        {"thumbnail 257 important", [](std::vector<BYTE>& b) { b[1024 + 804 + 36] = 1, b[1024 + 804 + 37] = 1; },
         ERR_BAD_ALBUM},
    };
    std::string path = PathIn("bad.alb");
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the expected code belongs to that one change.
        std::vector<BYTE> bytes = good.bytes;
        c.damage(bytes);
        WriteFileBytes(path, bytes);
        size_t calls = HeapAllocationCalls();
        EXPECT_EQ(OpenAlbum(nullptr, path.c_str()), c.expected) << c.name;
        EXPECT_EQ(theAlbum.count, 0u) << c.name;
        EXPECT_EQ(theAlbum.fileName[0], 0) << c.name;
        EXPECT_EQ(HeapLiveBlocks(), baselineBlocks_) << c.name;
        if (std::string(c.name) == "huge count") {
            // Leaves room for one allocation, but not for an entry store and thumbnails sized by
            // the count.
            EXPECT_LE(HeapAllocationCalls() - calls, 1u);
        }
    }
    EXPECT_EQ(OpenAlbum(nullptr, PathIn("missing.alb").c_str()), ERR_OPEN_FILE);
    EXPECT_EQ(HeapLiveBlocks(), baselineBlocks_);
}

TEST_F(AlbumFile, ThumbnailHeadersAtTheEdgesOfWhatIsTakenLoad) {
    // 1 x 1 and 80 x 80 thumbnails with a full and an empty colour count.
    FileBuilder edges(2, 2);
    edges.Record("", "z:\\tiny.bmp", 1, 1, "", "", 1, 1, {7, 0, 0, 0});  // one pixel, a 4-byte row
    edges.Record("", "z:\\full.bmp", 80, 80, "", "", 80, 80, Encode(std::vector<BYTE>(6400, 9)));
    edges.bytes[1024 + 804 + 33] = 1;  // 256 colours used in the first
    // The first record takes 804 bytes of fields, 40 of header and 4 of coded pixels; another 804
    // lead to the second one's thumbnail header. Bytes 33 and 37 are the second-lowest bytes of
    // the two colour counts, so a 1 there means 256, just under the 257 refused in the test above.
    const size_t second = 1024 + (804 + 40 + 4) + 804;
    edges.bytes[second + 33] = 1;  // and 256 important in the second
    edges.bytes[second + 37] = 1;
    const std::string path = PathIn("edges.alb");
    WriteFileBytes(path, edges.bytes);
    ASSERT_EQ(OpenAlbum(nullptr, path.c_str()), ERR_NONE);
    ASSERT_EQ(theAlbum.count, 2u);
    EXPECT_EQ(Thumbnail(0)[40], 7);
    EXPECT_EQ(Thumbnail(1)[40 + 6399], 9);
}

// Every record matches an entry by path and disk ID. In the memory size checked last, 6440 is a
// 40-byte header and 80 x 80 pixels, 50 such slots make a block, and there is room for 6 entries
// of 804 bytes: the album's 3 and the file's 3, though none of those was kept. That is 326824
// bytes, or 319 KB.
TEST_F(AlbumFile, MergingAnAlbumIntoItselfAddsNothing) {
    MakeThreeEntries();
    std::string path = PathIn("self.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    ASSERT_EQ(MergeAlbum(nullptr, path.c_str()), ERR_NONE);
    EXPECT_EQ(theAlbum.count, 3u);
    // The store grew for the file's records and keeps that size.
    EXPECT_EQ(AlbumMemoryKilobytes(), (50 * 6440 + 6 * 804) / 1024u);
}

TEST_F(AlbumFile, MergeAppendsNewRecordsAndKeepsTheOwnTitle) {
    FileBuilder other(2, 3, "Other title", 5);
    other.Record("", "z:\\pics\\a.bmp", 1, 1, "", "", 1, 1, {196, 1});           // same path, same disk
    other.Record("holiday_DISK", "z:\\pics\\a.bmp", 1, 1, "", "", 1, 1, {196, 2});  // disk ID ignores case
    other.Record("", "z:\\pics\\B.gif", 2, 2, "", "", 1, 1, {196, 3});           // case matters natively
    std::string path = PathIn("other.alb");
    WriteFileBytes(path, other.bytes);

    // The album holds the same path twice, once without a disk ID and once with one, and the two
    // count as different images. The file's first two records match these, and its third is new.
    AppendRaw(MakeEntry("z:\\pics\\a.bmp"));
    AlbumEntry onDisk = MakeEntry("z:\\pics\\a.bmp");
    std::memcpy(onDisk.diskId, "holiday_disk", 12);
    AppendRaw(onDisk);
    AppendRaw(MakeEntry("z:\\pics\\b.gif"));
    std::strcpy(theAlbum.title, "Mine");
    ASSERT_EQ(MergeAlbum(nullptr, path.c_str()), ERR_NONE);
    ASSERT_EQ(theAlbum.count, 4u);
    EXPECT_STREQ(Entry(3).path, "z:\\pics\\B.gif");
    EXPECT_EQ(Thumbnail(3)[40], 3);
    EXPECT_STREQ(theAlbum.title, "Mine");
}

TEST_F(AlbumFile, ProgressRunsPerRecord) {
    for (int i = 0; i < 5; ++i) AppendRaw(MakeEntry("z:\\p\\" + std::to_string(i) + ".bmp"));
    std::string path = PathIn("progress.alb");
    ProgressRecorder saving;
    ASSERT_EQ(SaveAlbum(saving.window, path.c_str()), ERR_NONE);
    // One report before the header and one before each record, at index x 100 / count: with five
    // records 0, 20, 40, 60, 80. Loading adds a closing 100, saving does not.
    EXPECT_EQ(saving.reports, (std::vector<WPARAM>{0, 0, 20, 40, 60, 80}));
    EmptyAlbum();
    ProgressRecorder loading;
    ASSERT_EQ(OpenAlbum(loading.window, path.c_str()), ERR_NONE);
    EXPECT_EQ(loading.reports, (std::vector<WPARAM>{0, 0, 20, 40, 60, 80, 100}));
}

TEST_F(AlbumFile, AbortDuringLoadKeepsTheRecordsReadSoFar) {
    MakeThreeEntries();
    AppendRaw(MakeEntry("z:\\pics\\d.bmp"));
    std::string path = PathIn("abort.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    auto thumbnails = AllThumbnails();
    EmptyAlbum();
    ProgressRecorder progress;
    progress.abortAt = 4;  // 0 before the header, then before records 0, 1 and 2
    ASSERT_EQ(OpenAlbum(progress.window, path.c_str()), ERR_ABORTED);
    // An aborted load still leaves an open album: the whole records read before the stop stay, and
    // so does the file name.
    ASSERT_EQ(theAlbum.count, 2u);
    EXPECT_STREQ(Entry(1).path, "z:\\pics\\b.gif");
    EXPECT_EQ(Thumbnail(0), thumbnails[0]);
    EXPECT_EQ(Thumbnail(1), thumbnails[1]);
    EXPECT_STREQ(theAlbum.fileName, "abort.alb");
}

TEST_F(AlbumFile, AbortDuringSaveLeavesThePreviousFile) {
    MakeThreeEntries();
    std::string path = PathIn("keep.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    std::vector<BYTE> before = ReadFileBytes(path);
    AppendRaw(MakeEntry("z:\\pics\\new.bmp"));
    // With four records a save makes five reports, so these stop it before the header, before the
    // first and the third record, and before the last.
    for (size_t abortAt : {1, 2, 4, 5}) {
        ProgressRecorder progress;
        progress.abortAt = abortAt;
        EXPECT_EQ(SaveAlbum(progress.window, path.c_str()), ERR_ABORTED) << abortAt;
        EXPECT_EQ(ReadFileBytes(path), before) << abortAt;
        EXPECT_EQ(FilesInDirectory(), (std::vector<std::string>{"keep.alb"})) << abortAt;
    }
    // An aborted first save leaves no file at all.
    ProgressRecorder progress;
    progress.abortAt = 3;
    EXPECT_EQ(SaveAlbum(progress.window, PathIn("never.alb").c_str()), ERR_ABORTED);
    EXPECT_EQ(FilesInDirectory(), (std::vector<std::string>{"keep.alb"}));
}

TEST_F(AlbumFile, AWriteErrorLeavesThePreviousFile) {
    MakeThreeEntries();
    std::string path = PathIn("full.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    std::vector<BYTE> before = ReadFileBytes(path);
    // Each of these takes 804 + 40 + 204 bytes in the file, 31440 for the thirty, well past the
    // limit set below.
    for (int i = 0; i < 30; ++i) AppendRaw(MakeEntry("z:\\pics\\more" + std::to_string(i) + ".bmp"), 80, 80, 1);
    size_t blocks = HeapLiveBlocks();

    // The file-size limit makes every write beyond 6000 bytes fail.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Going past the limit raises SIGXFSZ, which ends the process by default; when the signal is
    // ignored, the write fails with an error instead.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // The soft limit alone is lowered, so the process may raise it again afterwards.
    limited.rlim_cur = 6000;
    setrlimit(RLIMIT_FSIZE, &limited);
    ErrorCode result = SaveAlbum(nullptr, path.c_str());
    // Put back before the checks, since the limit holds for every file the process writes, a test
    // log included.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(result, ERR_WRITE_FILE);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(FilesInDirectory(), (std::vector<std::string>{"full.alb"}));
    EXPECT_EQ(HeapLiveBlocks(), blocks);
}

TEST_F(AlbumFile, SavesThatCannotCreateOrReplaceFailWithCreate) {
    MakeThreeEntries();
    EXPECT_EQ(SaveAlbum(nullptr, PathIn("no/such/dir/x.alb").c_str()), ERR_CREATE_FILE);
    std::filesystem::create_directory(PathIn("folder.alb"));
    EXPECT_EQ(SaveAlbum(nullptr, PathIn("folder.alb").c_str()), ERR_CREATE_FILE);
    EXPECT_TRUE(std::filesystem::is_directory(PathIn("folder.alb")));

    // A read-only album stays as it is; a private one stays private.
    namespace fs = std::filesystem;
    std::string locked = PathIn("locked.alb");
    WriteFileBytes(locked, {1, 2, 3});
    fs::permissions(locked, fs::perms::owner_read);
    // Renaming over a file asks for rights on the directory, not on the file, so a save that
    // replaces by renaming has to respect the read-only mode on its own account.
    EXPECT_EQ(SaveAlbum(nullptr, locked.c_str()), ERR_CREATE_FILE);
    EXPECT_EQ(ReadFileBytes(locked), (std::vector<BYTE>{1, 2, 3}));
    std::string secret = PathIn("secret.alb");
    WriteFileBytes(secret, {1});
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(SaveAlbum(nullptr, secret.c_str()), ERR_NONE);
    // The saved album keeps the mode of the file it replaces; a newly made one would get its mode
    // from the umask.
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::vector<BYTE> saved = ReadFileBytes(secret);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 15), "KELP ALBUM FILE");
    EXPECT_EQ(FilesInDirectory(), (std::vector<std::string>{"folder.alb", "locked.alb", "secret.alb"}));
}

TEST_F(AlbumFile, OutOfMemoryAtEveryAllocationOfSave) {
    MakeThreeEntries();
    std::string path = PathIn("memory.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    std::vector<BYTE> before = ReadFileBytes(path);
    AppendRaw(MakeEntry("z:\\pics\\new.bmp"));
    size_t blocks = HeapLiveBlocks();
    int failures = 0;
    // The given number of allocations succeed before one fails, so raising it by one a round fails
    // the save at each allocation in turn until a save gets through. Should none get through in 50
    // rounds, the last check finds the old bytes and fails.
    for (long successes = 0; successes < 50; ++successes) {
        HeapFailAfter(successes);
        ErrorCode result = SaveAlbum(nullptr, path.c_str());
        // Lifted before the checks, so the shortage is confined to the save.
        HeapClearLimits();
        if (result == ERR_NONE) break;
        ++failures;
        EXPECT_EQ(result, ERR_OUT_OF_MEMORY) << successes;
        EXPECT_EQ(ReadFileBytes(path), before) << successes;
        EXPECT_EQ(FilesInDirectory(), (std::vector<std::string>{"memory.alb"})) << successes;
        EXPECT_EQ(HeapLiveBlocks(), blocks) << successes;
        EXPECT_EQ(theAlbum.count, 4u);
    }
    EXPECT_GE(failures, 2);
    EXPECT_NE(ReadFileBytes(path), before);
}

TEST_F(AlbumFile, OutOfMemoryAtEveryAllocationOfLoad) {
    // 51 records, so that loading needs a second thumbnail block.
    for (int i = 0; i < 51; ++i) AppendRaw(MakeEntry("z:\\p\\" + std::to_string(i) + ".bmp"), 4, 4, (BYTE)i);
    std::string path = PathIn("load.alb");
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    auto thumbnails = AllThumbnails();
    EmptyAlbum();
    int failures = 0;
    for (long successes = 0; successes < 50; ++successes) {
        // Starting from an empty album makes each round ask for the same allocations, so one more
        // of them succeeds than in the round before.
        EmptyAlbum();
        SetAlbumPath(path.c_str());
        HeapFailAfter(successes);
        ErrorCode result = LoadAlbum(nullptr, path.c_str());
        HeapClearLimits();
        if (result == ERR_NONE) break;
        ++failures;
        EXPECT_EQ(result, ERR_OUT_OF_MEMORY) << successes;
        // What was loaded is whole: every record counted has its thumbnail.
        EXPECT_TRUE(theAlbum.count == 0 || theAlbum.count == 50) << successes << ": " << theAlbum.count;
        // When memory runs out for the second block, 50 records are in place already; those stay
        // and must match what was saved.
        for (DWORD i = 0; i < theAlbum.count; ++i) EXPECT_EQ(Thumbnail(i), thumbnails[i]);
        // Emptying must give back what the failed load had obtained, or the block count stays
        // above the baseline.
        EmptyAlbum();
        EXPECT_EQ(HeapLiveBlocks(), baselineBlocks_) << successes;
    }
    EXPECT_GE(failures, 4);  // stream buffer, entry store, thumbnail buffer, two blocks, block array
    // The loop was left at the first success without emptying, so the complete album is still
    // there to compare.
    EXPECT_EQ(theAlbum.count, 51u);
    EXPECT_EQ(AllThumbnails(), thumbnails);
}

}  // namespace
}  // namespace albumtest
