// Sorting by the ten keys and the three searches with their case rules.
#include "album_fixtures.h"

#include "thumbkp/album/find.h"
#include "thumbkp/album/sort.h"

namespace albumtest {
namespace {

// One row of test input. The strings are borrowed, not copied, so they must outlive the call to
// Fill.
struct Fields {
    const char* path;
    DWORD width, height, bits, size, date, fileSize;
    const char* disk;
};

class Sorting : public AlbumTest {
protected:
    // Each row also gets a 4x4 thumbnail whose pixels hold the row's number, counted from 0 in
    // each call, and Order reads it back. The number is a BYTE, so more than 256 rows would repeat
    // values.
    void Fill(const std::vector<Fields>& rows) {
        BYTE value = 0;
        for (const Fields& f : rows) {
            AlbumEntry entry = MakeEntry(f.path, f.width, f.height);
            entry.bitsPerPixel = f.bits;
            entry.unpackedSize = f.size;
            entry.fileDate = f.date;
            entry.fileSize = f.fileSize;
            // No terminator is copied: "gamma_disk12" takes all 12 bytes and leaves no zero after
            // it.
            std::memcpy(entry.diskId, f.disk, std::min<size_t>(12, std::strlen(f.disk)));
            AppendRaw(entry, 4, 4, value++);
        }
    }
    // The original positions (from the thumbnail's pixel value) in album order.
    std::vector<int> Order() {
        std::vector<int> order;
        // The slot starts with the 40-byte BITMAPINFOHEADER, so byte 40 is the first one after it.
        for (DWORD i = 0; i < theAlbum.count; ++i) order.push_back(Thumbnail(i)[40]);
        return order;
    }
};

// The four rows differ in every sort key except the directory, which rows 1 and 3 share. Widths
// 30, 10, 20, 40, for example, must give the order 1, 2, 0, 3.
const std::vector<Fields> kRows = {
    //  path                       w    h  bits size  date fsize disk
    {"z:\\b\\Zebra.JPG",           30, 20, 24, 500, 300, 9000, "beta"},
    {"z:\\a\\apple.gif",           10, 40, 8,  100, 100, 7000, "Alpha"},
    {"z:\\c.d\\noextension",       20, 30, 1,  300, 200, 8000, ""},
    {"z:\\a\\mango.bmp",           40, 10, 4,  200, 400, 6000, "gamma_disk12"},
};

TEST_F(Sorting, EveryKeyInBothDirections) {
    const struct {
        int key;
        std::vector<int> ascending;
    } cases[] = {
        {SORT_BY_WIDTH, {1, 2, 0, 3}},
        {SORT_BY_HEIGHT, {3, 0, 2, 1}},
        {SORT_BY_BITS, {2, 3, 1, 0}},
        {SORT_BY_SIZE, {1, 3, 2, 0}},
        {SORT_BY_NAME, {1, 3, 2, 0}},       // apple, mango, noextension, Zebra: case ignored
        {SORT_BY_EXTENSION, {3, 2, 1, 0}},  // .bmp, .d\noextension, .gif, .JPG
        {SORT_BY_LOCATION, {1, 3, 0, 2}},   // z:\a\ (twice, earliest first), z:\b\, z:\c.d\ .
        {SORT_BY_DISK, {2, 1, 0, 3}},       // "", alpha, beta, gamma_disk12
        {SORT_BY_DATE, {1, 2, 0, 3}},
        {SORT_BY_FILE_SIZE, {3, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        // The album is refilled before each sort, so that no result depends on the order the
        // previous one left.
        EmptyAlbum();
        Fill(kRows);
        ASSERT_EQ(SortAlbum(c.key, false), ERR_NONE);
        EXPECT_EQ(Order(), c.ascending) << "key " << c.key;
        if (c.key == SORT_BY_LOCATION) continue;  // equal keys: descending is no mirror
        EmptyAlbum();
        Fill(kRows);
        ASSERT_EQ(SortAlbum(c.key, true), ERR_NONE);
        std::vector<int> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(Order(), descending) << "key " << c.key << " descending";
    }
}

TEST_F(Sorting, EntriesAndThumbnailsMoveTogether) {
    Fill(kRows);
    ASSERT_EQ(SortAlbum(SORT_BY_WIDTH, false), ERR_NONE);
    // Row 1 is the narrowest. Its path and its pixel value 1 must both arrive at position 0; a
    // sort that moved only the entries or only the thumbnails would fail one of these checks.
    EXPECT_STREQ(Entry(0).path, "z:\\a\\apple.gif");
    EXPECT_EQ(Thumbnail(0)[40], 1);
    EXPECT_EQ(Entry(3).width, 40u);
}

TEST_F(Sorting, ASelectionSortTakesTheEarliestOfEqualKeysAndIsNotStable) {
    // Widths 2, 2, 1: the 1 is swapped with the first 2, carrying it past the second.
    Fill({{"z:\\x1.bmp", 2, 1, 8, 0, 0, 0, ""}, {"z:\\x2.bmp", 2, 1, 8, 0, 0, 0, ""},
          {"z:\\x3.bmp", 1, 1, 8, 0, 0, 0, ""}});
    ASSERT_EQ(SortAlbum(SORT_BY_WIDTH, false), ERR_NONE);
    EXPECT_EQ(Order(), (std::vector<int>{2, 1, 0}));
    // Descending then ascending by name reverses distinct names.
    ASSERT_EQ(SortAlbum(SORT_BY_NAME, true), ERR_NONE);
    // The album already stood as x3, x2, x1, which is descending by name, so this sort changes
    // nothing.
    EXPECT_EQ(Order(), (std::vector<int>{2, 1, 0}));
    ASSERT_EQ(SortAlbum(SORT_BY_NAME, false), ERR_NONE);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));
}

// Albums full of equal keys sorted by width and by name, both ways, against
// the selection sort done step by step on a list beside them: the album must
// end in the very order that scan and its swaps give, ties and all.
TEST_F(Sorting, ManyEqualKeysEndInTheOrderOfTheScanAndItsSwaps) {
    // Seven spellings but only four names once case is ignored, so sorting by name meets many
    // ties.
    const char* const names[] = {"a.bmp", "B.bmp", "b.BMP", "c.bmp", "A.BMP", "d.bmp", "C.bmp"};
    // The original index equals the pixel value Fill gives the row, which makes the model list
    // comparable with Order.
    struct Row {
        std::string name;
        DWORD width;
        int original;
    };
    // The fixed seed gives the same albums on every run, so a failing round can be repeated.
    unsigned seed = 12345;
    auto next = [&](unsigned range) {
        // Unsigned arithmetic wraps by definition. The result is taken from the upper bits because
        // the low bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int round = 0; round < 12; ++round) {
        // From 2 to 200 entries, which stays within the 256 row numbers Fill can mark.
        const int count = 2 + (int)next(199);
        // Four rounds cover both keys in both directions: width up, name up, width down, name
        // down. Twelve rounds run each combination three times.
        const int key = round % 2 ? SORT_BY_NAME : SORT_BY_WIDTH;
        const bool descending = (round / 2) % 2 == 1;
        EmptyAlbum();
        std::vector<Row> rows;
        std::vector<Fields> fields;
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) rows.push_back({names[next(7)], 1 + next(4), i});
        for (const Row& row : rows) paths.push_back("z:\\p" + std::to_string(row.original) + "\\" + row.name);
        // Pointers are taken only now that paths is complete; while it still grew, a reallocation
        // could have moved the strings and left them dangling.
        for (int i = 0; i < count; ++i) fields.push_back({paths[i].c_str(), rows[i].width, 1, 8, 0, 0, 0, ""});
        Fill(fields);
        // Strict in both directions: an equal key is never better, so the scan keeps the earliest
        // of a tie whether ascending or descending.
        auto better = [&](const Row& a, const Row& b) {
            const int order = key == SORT_BY_NAME ? lstrcmpiA(a.name.c_str(), b.name.c_str())
                                                  : (a.width < b.width ? -1 : a.width > b.width ? 1 : 0);
            return descending ? order > 0 : order < 0;
        };
        for (size_t p = 0; p + 1 < rows.size(); ++p) {
            size_t best = p;
            for (size_t i = p + 1; i < rows.size(); ++i)
                if (better(rows[i], rows[best])) best = i;
            // The displaced row goes to where the best one stood, which can carry it past rows
            // with the same key. This is the effect the album has to reproduce.
            std::swap(rows[p], rows[best]);
        }
        std::vector<int> expected;
        for (const Row& row : rows) expected.push_back(row.original);
        ASSERT_EQ(SortAlbum(key, descending), ERR_NONE);
        EXPECT_EQ(Order(), expected) << "round " << round;
    }
}

TEST_F(Sorting, ExtensionsOrderAndAPathWithoutAnyDot) {
    // The second path has no dot at all, so its extension is empty, unlike noextension in kRows,
    // where the dot of the directory counts.
    Fill({{"z:\\p\\c.jpg", 1, 1, 8, 0, 0, 0, ""}, {"z:\\p\\none", 1, 1, 8, 0, 0, 0, ""},
          {"z:\\p\\b.GIF", 1, 1, 8, 0, 0, 0, ""}, {"z:\\p\\a.bmp", 1, 1, 8, 0, 0, 0, ""}});
    ASSERT_EQ(SortAlbum(SORT_BY_EXTENSION, false), ERR_NONE);
    EXPECT_EQ(Order(), (std::vector<int>{1, 3, 2, 0}));  // "" first, then .bmp, .GIF, .jpg
}

TEST_F(Sorting, UnknownKeyAndTinyAlbums) {
    // The album is still empty here: an unknown key is refused even with nothing to sort, while a
    // known key succeeds.
    EXPECT_EQ(SortAlbum(199, false), ERR_BAD_ARGUMENT);
    EXPECT_EQ(SortAlbum(210, false), ERR_BAD_ARGUMENT);
    EXPECT_EQ(SortAlbum(SORT_BY_NAME, false), ERR_NONE);
    Fill({kRows[0]});
    EXPECT_EQ(SortAlbum(SORT_BY_NAME, false), ERR_NONE);
}

// Three entries with "cat" spread over keywords, comment and file name, so that each search stops
// at a different one. Entries are numbered from 1 and 0 means not found.
class Finding : public AlbumTest {
protected:
    void SetUp() override {
        AlbumTest::SetUp();
        AlbumEntry one = MakeEntry("z:\\pets\\Tiger.JPG");
        // Keywords sit in different slots, up to the last one, 9, so a search that looked only at
        // the first slots would miss some.
        std::strcpy(one.keywords[3], "Catalogue");
        std::strcpy(one.comment, "A striped Cat\nasleep");
        AppendRaw(one);
        AlbumEntry two = MakeEntry("z:\\jpg\\dog.bmp");
        std::strcpy(two.keywords[0], "dog");
        std::strcpy(two.keywords[9], "cat");
        std::strcpy(two.comment, "no felines");
        AppendRaw(two);
        AlbumEntry three = MakeEntry("z:\\pets\\cat.jpg");
        std::strcpy(three.keywords[1], "Cat");
        AppendRaw(three);
    }
    DWORD Find(DWORD (*search)(bool, bool, char*, DWORD), bool matchCase, bool wholeWord, const char* text,
               DWORD first = 1) {
        // The searches may lower-case the text in place, so they get a writable copy, never the
        // literal. The text must fit in FIND_TEXT_SIZE with its terminator.
        char buffer[FIND_TEXT_SIZE];
        std::strcpy(buffer, text);
        return search(matchCase, wholeWord, buffer, first);
    }
};

TEST_F(Finding, KeywordsWholeWordAgainstSubstring) {
    // The search includes the entry it starts from: "CAT" from 3 finds 3, "o" from 2 passes over
    // "Catalogue" and stops at "dog", and a start at 4, past the last entry, finds nothing.
    const struct {
        bool matchCase, wholeWord;
        const char* text;
        DWORD first, found;
    } cases[] = {
        {false, false, "cat", 1, 1},  // in "Catalogue"
        {false, true, "cat", 1, 2},   // equal to "cat"
        {false, true, "CAT", 3, 3},   // "Cat" equals ignoring case
        {true, true, "Cat", 1, 3},
        {true, false, "cat", 1, 2},   // "Catalogue" does not hold lower-case "cat"
        {true, true, "cat", 3, 0},
        {false, false, "LOGUE", 1, 1},
        {false, false, "bird", 1, 0},
        {false, false, "cat", 4, 0},
        {false, false, "o", 2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(FindKeyword, c.matchCase, c.wholeWord, c.text, c.first), c.found)
            << c.text << " case " << c.matchCase << " word " << c.wholeWord << " from " << c.first;
}

TEST_F(Finding, CommentsAndFileNamesIgnoreWholeWord) {
    EXPECT_EQ(Find(FindComment, false, false, "cat"), 1u);
    EXPECT_EQ(Find(FindComment, false, true, "cat"), 1u);
    EXPECT_EQ(Find(FindComment, true, false, "cat"), 0u);
    // The comment is searched as one string, so a match may run across its line break.
    EXPECT_EQ(Find(FindComment, false, false, "t\nas"), 1u);
    EXPECT_EQ(Find(FindComment, false, false, "feline", 1), 2u);
    // The file-name part only: "jpg" in a directory name does not count.
    EXPECT_EQ(Find(FindFileName, false, false, "jpg"), 1u);
    EXPECT_EQ(Find(FindFileName, false, false, "jpg", 2), 3u);
    EXPECT_EQ(Find(FindFileName, true, false, "jpg", 1), 3u);
    // "TIGER" is only part of "Tiger.JPG", so a hit shows that wholeWord has no effect here.
    EXPECT_EQ(Find(FindFileName, false, true, "TIGER"), 1u);
    EXPECT_EQ(Find(FindFileName, false, false, "pets"), 0u);
}

TEST_F(Finding, TheSearchTextIsLowerCasedWithoutMatchCase) {
    char text[FIND_TEXT_SIZE] = "CaT";
    FindKeyword(false, false, text, 1);
    EXPECT_STREQ(text, "cat");
    std::strcpy(text, "CaT");
    FindKeyword(true, false, text, 1);
    EXPECT_STREQ(text, "CaT");
    std::strcpy(text, "TIGER");
    EXPECT_EQ(FindInAlbum(FIND_FILE_NAME, false, false, text, 1), 1u);
    EXPECT_STREQ(text, "tiger");
    // The text is still "tiger", which a file-name search would find, so the 0 comes from
    // FIND_NONE itself.
    EXPECT_EQ(FindInAlbum(FIND_NONE, false, false, text, 1), 0u);
}

}  // namespace
}  // namespace albumtest
