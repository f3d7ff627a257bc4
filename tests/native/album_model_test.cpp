// The album model: thumbnail blocks of 50, deleting across block borders,
// swapping, the memory figure and the small helpers.
#include "album_fixtures.h"
#include "shared/pathpairs.h"

#include "thumbkp/album/albumpaths.h"
#include "thumbkp/base/paths.h"

namespace albumtest {
namespace {

class AlbumModel : public AlbumTest {
protected:
    // Entry i gets width i + 1 and a thumbnail of (i % 80) + 1 columns filled with i % 200.
    void AppendNumbered(DWORD n) {
        for (DWORD i = 0; i < n; ++i) {
            AlbumEntry entry = MakeEntry("z:\\pictures\\image" + std::to_string(i) + ".bmp", i + 1, 7);
            AppendRaw(entry, (LONG)(i % 80) + 1, 3, (BYTE)(i % 200));
        }
    }
    HGLOBAL Block(DWORD b) {
        MemLockGuard blocks(theAlbum.thumbnailBlocks);
        return blocks.as<HGLOBAL>()[b];
    }
};

TEST_F(AlbumModel, TheFiftyFirstImageTakesASecondBlockAndDeletingItFreesIt) {
    AppendNumbered(50);
    size_t blocksAtFifty = HeapLiveBlocks();
    EXPECT_EQ(GlobalSize(Block(0)), THUMBNAIL_BLOCK_SIZE);

    AppendNumbered(1);
    EXPECT_EQ(theAlbum.count, 51u);
    EXPECT_EQ(HeapLiveBlocks(), blocksAtFifty + 1);
    ASSERT_NE(Block(1), nullptr);
    EXPECT_EQ(GlobalSize(Block(1)), THUMBNAIL_BLOCK_SIZE);
    EXPECT_GE(GlobalSize(theAlbum.thumbnailBlocks), 2 * sizeof(HGLOBAL));

    DeleteEntry(50);
    EXPECT_EQ(theAlbum.count, 50u);
    EXPECT_EQ(HeapLiveBlocks(), blocksAtFifty);
    EXPECT_EQ(Block(1), nullptr);

    // The place in the block array is used again by the next 51st image.
    AppendNumbered(1);
    EXPECT_NE(Block(1), nullptr);
}

TEST_F(AlbumModel, DeletingMovesLaterEntriesAndThumbnailsAcrossTheBlockBorder) {
    AppendNumbered(53);
    std::vector<std::vector<BYTE>> thumbnails;
    for (DWORD i = 0; i < 53; ++i) thumbnails.push_back(Thumbnail(i));

    DeleteEntry(10);
    ASSERT_EQ(theAlbum.count, 52u);
    for (DWORD i = 0; i < 52; ++i) {
        DWORD old = i < 10 ? i : i + 1;
        EXPECT_EQ(Entry(i).width, old + 1) << "entry " << i;
        EXPECT_EQ(Thumbnail(i), thumbnails[old]) << "thumbnail " << i;
    }
}

TEST_F(AlbumModel, DeletingTheOnlyImageLeavesNoBlocksButKeepsTheEntryStore) {
    AppendNumbered(1);
    size_t withOne = HeapLiveBlocks();
    DeleteEntry(0);
    EXPECT_EQ(theAlbum.count, 0u);
    EXPECT_EQ(HeapLiveBlocks(), withOne - 1);
    EXPECT_EQ(Block(0), nullptr);
    EXPECT_NE(theAlbum.entryStore, nullptr);
}

TEST_F(AlbumModel, SwapEntriesExchangesRecordsAndThumbnails) {
    AppendNumbered(60);
    std::vector<BYTE> first = Thumbnail(3);
    std::vector<BYTE> second = Thumbnail(55);
    ASSERT_EQ(SwapEntries(3, 55), ERR_NONE);
    EXPECT_EQ(Entry(3).width, 56u);
    EXPECT_EQ(Entry(55).width, 4u);
    EXPECT_EQ(FileName(3), "image55.bmp");
    EXPECT_EQ(Thumbnail(3), second);
    EXPECT_EQ(Thumbnail(55), first);
    EXPECT_EQ(SwapEntries(3, 60), ERR_BAD_ARGUMENT);
}

TEST_F(AlbumModel, EmptyAlbumClearsEverythingButTheCreationTime) {
    AppendNumbered(3);
    std::strcpy(theAlbum.title, "Trip");
    std::strcpy(theAlbum.fileName, "trip.alb");
    theAlbum.creationTime = 12345;
    theAlbum.changed = theAlbum.onDisk = 1;
    theAlbum.scrollPosition = 4;
    int dropped = 0;
    static int* droppedCount;
    droppedCount = &dropped;
    AlbumViewHooks hooks = {};
    hooks.dropAllBitmaps = [] { ++*droppedCount; };
    SetAlbumViewHooks(hooks);
    EmptyAlbum();
    SetAlbumViewHooks(AlbumViewHooks{});
    EXPECT_EQ(theAlbum.count, 0u);
    EXPECT_EQ(theAlbum.current, 0u);
    EXPECT_EQ(theAlbum.entryStore, nullptr);
    EXPECT_EQ(theAlbum.thumbnailBlocks, nullptr);
    EXPECT_EQ(theAlbum.title[0], 0);
    EXPECT_EQ(theAlbum.fileName[0], 0);
    EXPECT_EQ(theAlbum.changed, 0);
    EXPECT_EQ(theAlbum.onDisk, 0);
    EXPECT_EQ(theAlbum.scrollPosition, 0);
    EXPECT_EQ(theAlbum.creationTime, 12345u);
    EXPECT_EQ(dropped, 1);
}

TEST_F(AlbumModel, MemoryFigureCountsWholeBlocksAndTheEntryStore) {
    EXPECT_EQ(AlbumMemoryKilobytes(), 0u);  // no store yet
    AppendNumbered(1);
    EXPECT_EQ(AlbumMemoryKilobytes(), (1 * 50 * 6440 + 804) / 1024u);
    AppendNumbered(50);
    EXPECT_EQ(AlbumMemoryKilobytes(), (2 * 50 * 6440 + 51 * 804) / 1024u);
    // The store does not shrink when images go.
    DeleteEntry(0);
    EXPECT_EQ(AlbumMemoryKilobytes(), (1 * 50 * 6440 + 51 * 804) / 1024u);
}

TEST_F(AlbumModel, CurrentPathFollowsTheCurrentNumber) {
    char path[256];
    CurrentPath(path);
    EXPECT_STREQ(path, "");
    AppendNumbered(3);
    theAlbum.current = 2;
    CurrentPath(path);
    EXPECT_STREQ(path, "z:\\pictures\\image1.bmp");
}

TEST(AlbumPaths, LowerCasedPathsFindTheirFilesNatively) {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("thumbkp-album-Case-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "Sub Dir");
    std::ofstream(root / "Sub Dir" / "Photo.BMP") << "x";
    std::string stored = "z:" + root.string() + "/sub dir/photo.bmp";
    for (char& c : stored)
        if (c == '/') c = '\\';
    CharLowerA(stored.data());
    EXPECT_EQ(FileSystemPath(stored.c_str()), (root / "Sub Dir" / "Photo.BMP").string());
    // A file that is not there at all keeps the path as written.
    EXPECT_EQ(FileSystemPath("z:\\no\\such\\file.bmp"), "/no/such/file.bmp");
    std::filesystem::remove_all(root);
}

TEST(AlbumHelpers, GroupThousands) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"}, {"999", "999"}, {"1000", "1,000"}, {"65536", "65,536"},
        {"123456", "123,456"}, {"1234567", "1,234,567"}, {"4294967295", "4,294,967,295"},
    };
    for (const auto& c : cases) {
        char text[32];
        std::strcpy(text, c.in);
        GroupThousands(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST(AlbumHelpers, FileNameOffsetIsBehindTheLastBackslash) {
    EXPECT_EQ(FileNameOffset("c:\\a\\b.gif"), 5u);
    EXPECT_EQ(FileNameOffset("b.gif"), 0u);
    EXPECT_EQ(FileNameOffset(""), 0u);
    EXPECT_EQ(FileNameOffset("c:\\dir\\"), 7u);
}

TEST(AlbumHelpers, FixedDisksHaveAnEmptyDiskId) {
    char id[13] = "x";
    DiskId("z:\\tmp\\a.bmp", id);
    EXPECT_STREQ(id, "");
    EXPECT_EQ(CheckDisk(nullptr, "z:\\tmp\\a.bmp", 0), 0);
}

TEST(AlbumPaths, NativePathsKeepTheirCaseInTheDriveZForm) {
    char stored[256];
    ASSERT_TRUE(MakeAlbumPath("/home/a/B.gif", stored, sizeof stored));
    EXPECT_STREQ(stored, "z:\\home\\a\\B.gif");
    EXPECT_EQ(FileSystemPath(stored), "/home/a/B.gif");
    ASSERT_TRUE(MakeAlbumPath("z:\\home\\a\\B.gif", stored, sizeof stored));
    EXPECT_STREQ(stored, "z:\\home\\a\\B.gif");
    // Other drives of an album made under Windows stay as they are.
    EXPECT_EQ(FileSystemPath("c:\\pictures\\a.bmp"), "c:\\pictures\\a.bmp");

    EXPECT_TRUE(SameAlbumPath("z:\\a\\B.gif", "z:\\a\\B.gif"));
    EXPECT_FALSE(SameAlbumPath("z:\\a\\B.gif", "z:\\a\\b.gif"));

    // A relative path becomes absolute; one that does not fit is refused.
    ASSERT_TRUE(MakeAlbumPath("rel/x.bmp", stored, sizeof stored));
    EXPECT_EQ(std::string(stored).substr(0, 3), "z:\\");
    EXPECT_EQ(FileSystemPath(stored), (std::filesystem::current_path() / "rel/x.bmp").string());
    EXPECT_FALSE(MakeAlbumPath(("/" + std::string(300, 'a')).c_str(), stored, sizeof stored));
}

// An album written under Windows holds its paths in lower case: natively they
// name the same file as the exact path when that file exists, so merging or
// adding it again finds the entry; two existing files differing in case stay two.
TEST(AlbumPaths, CaseOnlyDifferencesNameTheSameExistingFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("albumpaths-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Sub");
    std::ofstream(dir / "Sub" / "Photo.BMP") << "x";
    char exact[256], lower[256];
    ASSERT_TRUE(MakeAlbumPath((dir / "Sub" / "Photo.BMP").c_str(), exact, sizeof exact));
    std::strcpy(lower, exact);
    CharLowerA(lower);
    EXPECT_TRUE(SameAlbumPath(exact, lower));
    EXPECT_TRUE(SameAlbumPath(lower, exact));

    std::ofstream(dir / "Sub" / "photo.bmp") << "y";
    EXPECT_FALSE(SameAlbumPath(exact, lower));
    std::filesystem::remove_all(dir);
}

// The album search's quick check of two paths decides only what the
// collating comparison would: every pair of the names agrees with it (the
// exact name, or the same name case aside that finds the same file).
TEST(AlbumPaths, QuickCheckAgreesWithTheCollatingComparison) {
    const std::vector<std::string> names = PathPairNames();
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            const bool collated = a == b || (lstrcmpiA(a.c_str(), b.c_str()) == 0 &&
                                             FileSystemPath(a.c_str()) == FileSystemPath(b.c_str()));
            if (SameAlbumPath(a.c_str(), b.c_str()) != collated) {
                ADD_FAILURE() << "'" << a << "' and '" << b << "': the collating comparison says " << collated;
                return;
            }
        }
    }
}

}  // namespace
}  // namespace albumtest
