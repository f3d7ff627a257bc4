// Fault sweeps: every reader, writer, imaging operation and album operation of
// the table below runs once cleanly, counting its allocations (A) and, for a
// save, its writes (W); then again with allocation k failing, for k = 1 ...
// A + 1, once and from then on, and, for a save, with write k coming up short
// or finding the disk full, for k = 1 ... W + 1, and with its rename failing.
// Each run must return its code (102 for memory, 203 for a write, 200 for the
// rename) or, when it reports success, the clean run's very result; it must
// leave the memory manager's table and the heap as they were, no file behind
// and the previous file of a save byte for byte.
//
// A format or operation gets its row in SweepRows(); the fixtures are made by
// our own writers from one small picture. A format with a writer in the save
// table gets its writer's row and a reader's row of the written file by
// itself; a format that is only read needs a ReaderRow of a fixture that
// MakeFixtures writes, and a sub-format or variant of note (a progressive
// JPEG, say) another ReaderRow of a file made to show it.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/testhooks.h"
#include "support/imagefixtures.h"
#include "shared/pcdfiles.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/sort.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/clipboarddib.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/readreduction.h"
#include "thumbkp/imaging/blackandwhite.h"
#include "thumbkp/imaging/canvas.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/increasedepth.h"
#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/imaging/resize.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One row: `prepare` sets up what the operation starts from and `finish` puts
// everything back (neither is swept); `run` is the operation, and `outcome`
// the bytes that show a successful run's result (an image's block, a file, the
// album's records). A row with `saves` writes `target`, which holds a previous
// file before each run.
struct SweepRow {
    std::string name;
    std::function<void()> prepare = [] {};
    std::function<ErrorCode()> run;
    std::function<Bytes()> outcome = [] { return Bytes(); };
    std::function<void()> finish = [] {};
    std::string target;
    ErrorCode cleanCode = ERR_NONE;  // what the clean run returns (a truncated file's code)
    ErrorCode memoryCode = ERR_OUT_OF_MEMORY;  // what it returns when memory fails
};

const Bytes kPreviousFile = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};

fs::path SweepDirectory() {
    static const fs::path directory = fs::temp_directory_path() / ("thumbkp-faultsweep-" + std::to_string(getpid()));
    return directory;
}
fs::path FixtureDirectory() { return SweepDirectory() / "fixtures"; }
fs::path WorkDirectory() { return SweepDirectory() / "work"; }

Bytes ImageBytes(ImageHandle image) {
    if (!image) return Bytes();
    const BYTE* block = static_cast<const BYTE*>(MemLock(image));
    Bytes bytes(block, block + GlobalSize(image));
    MemUnlock(image);
    return bytes;
}

// Every file of a folder and its sub-folders with its bytes.
std::map<std::string, Bytes> FolderContents(const fs::path& folder) {
    std::map<std::string, Bytes> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            contents[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path().string());
    return contents;
}

// The album's records and thumbnails, in order.
Bytes AlbumBytes() {
    Bytes bytes;
    std::vector<BYTE> slot(THUMBNAIL_SLOT_SIZE);
    for (DWORD i = 0; i < theAlbum.count; ++i) {
        AlbumEntry entry;
        EXPECT_TRUE(ReadAlbumEntry(i, &entry));
        EXPECT_EQ(CopyThumbnail(slot.data(), i), ERR_NONE);
        const BYTE* raw = reinterpret_cast<const BYTE*>(&entry);
        bytes.insert(bytes.end(), raw, raw + sizeof entry);
        bytes.insert(bytes.end(), slot.begin(), slot.end());
    }
    return bytes;
}

// A 200 by 60 picture (several pieces of every file) with a pattern every
// format keeps; the colour table's first 16 entries are the 16 levels of grey.
ImageHandle SweepPicture(WORD bits) {
    return testsupport::BuildImage(
        200, 60, bits,
        [](DWORD i) {
            const BYTE level = BYTE(i < 16 ? i * 17 : i);
            return RGBQUAD{level, BYTE(i < 16 ? level : 255 - i), BYTE(i < 16 ? level : i * 7), 0};
        },
        [bits](LONG x, LONG y) -> DWORD {
            const DWORD index = DWORD(x * 5 + y * 3) & ((1u << (bits < 8 ? bits : 8)) - 1);
            if (bits != 24) return index;
            return (DWORD(x * 10 & 255) << 16) | (DWORD(y * 4) << 8) | DWORD((x + y) & 255);
        });
}

int AnswerYes(HWND, const char*, const char*, UINT) { return IDYES; }

std::string SaveFileName(int saveType, int subformat) {
    return "save" + std::to_string(saveType) + "-" + std::to_string(subformat) + FindSaveType(saveType)->extension;
}

// Fixtures that also come cut to their first two thirds ("cut-" + name).
const char* const kTruncatedFiles[] = {"save1-1.bmp", "save1-2.bmp", "save3-0.cut", "save5-0.gif", "save6-0.iff",
                                       "save7-0.img", "save9-0.jpg", "save12-0.msp", "save13-0.pcx", "save14-0.pic",
                                       "save15-0.ras", "save16-0.rle", "save17-0.tga", "save18-0.tif", "save18-1.tif",
                                       "save19-0.wpg", "save20-0.png"};

// Bitmaps with masks, alpha or rows top first, PNGs of the layouts our writer
// does not make, progressive and turned JPEG photos.
const char* const kTodayFiles[] = {"alpha-v5.bmp", "masks-565.bmp", "topdown-24.bmp", "rgba.png", "rgb16.png",
                                   "palette-adam7.png", "progressive.jpg", "photo-o6.jpg", "progressive-o6.jpg"};

// Writes the fixtures: each writer's file of the picture (which are also the
// readers' inputs), a Photo CD file, a metafile and two albums.
void MakeFixtures() {
    fs::remove_all(SweepDirectory());
    fs::create_directories(FixtureDirectory());
    fs::create_directories(WorkDirectory());
    const SaveQuestionHandler previous = SetSaveQuestionHandler(AnswerYes);
    ImageHandle picture = SweepPicture(8);
    for (int type = 1; type <= SAVE_TYPE_COUNT; ++type)
        for (int subformat = 0; subformat < SAVE_SUBFORMAT_MAXIMUM; ++subformat) {
            if (!HasSaveWriter(type, subformat)) continue;
            ImageHandle prepared = PrepareImageForSaveType(nullptr, picture, type, subformat);
            ASSERT_NE(prepared, nullptr) << SaveFileName(type, subformat);
            const std::string path = (FixtureDirectory() / SaveFileName(type, subformat)).string();
            ASSERT_EQ(SaveImageFile(nullptr, path.c_str(), prepared, type, subformat), ERR_NONE) << path;
            if (prepared != picture) MemFree(prepared);
        }
    MemFree(picture);
    SetSaveQuestionHandler(previous);
    WriteFileBytes((FixtureDirectory() / "photo.pcd").string(),
                                pcdfiles::PcdFile(0, 0, [](int, int x, int y) {
                                    return pcdfiles::Ycc{uint8_t(x + y), uint8_t(100 + x % 50), uint8_t(150 - y % 40)};
                                }));
    fs::copy_file(fs::path(THUMBKP_SOURCE_DIR) / "tests/fixtures/wmf/drawing.wmf", FixtureDirectory() / "drawing.wmf");
    // Files as current programs write them, which our writers do not make.
    for (const char* file : kTodayFiles)
        fs::copy_file(fs::path(THUMBKP_SOURCE_DIR) / "tests/fixtures/quadrants" / file, FixtureDirectory() / file);
    // A folder to scan: three pictures.
    fs::create_directories(FixtureDirectory() / "scan");
    for (const char* file : {"save1-1.bmp", "save5-0.gif", "save13-0.pcx"})
        fs::copy_file(FixtureDirectory() / file, FixtureDirectory() / "scan" / file);
    for (const char* file : kTruncatedFiles) {
        Bytes bytes = ReadFileBytes((FixtureDirectory() / file).string());
        bytes.resize(bytes.size() * 2 / 3);
        WriteFileBytes((FixtureDirectory() / (std::string("cut-") + file)).string(), bytes);
    }
    // Two albums: three of the pictures, and two of them with another.
    const char* first[] = {"save1-0.bmp", "save5-0.gif", "save15-0.ras"};
    const char* second[] = {"save5-0.gif", "save13-0.pcx"};
    const auto makeAlbum = [](const char* const* names, DWORD count, const char* albumName) {
        EmptyAlbum();
        std::vector<std::string> paths;
        for (DWORD i = 0; i < count; ++i) paths.push_back((FixtureDirectory() / names[i]).string());
        std::vector<const char*> pointers;
        for (const std::string& path : paths) pointers.push_back(path.c_str());
        AlbumTask task;
        ASSERT_EQ(AddSelectedFiles(task, pointers.data(), count), ERR_NONE);
        ASSERT_EQ(theAlbum.count, count);
        const std::string albumPath = (FixtureDirectory() / albumName).string();
        ASSERT_EQ(SaveAlbum(nullptr, albumPath.c_str()), ERR_NONE);
        EmptyAlbum();
    };
    makeAlbum(first, 3, "first.alb");
    makeAlbum(second, 2, "second.alb");
}

std::string Fixture(const std::string& name) { return (FixtureDirectory() / name).string(); }
std::string WorkFile(const std::string& name) { return (WorkDirectory() / name).string(); }

// What the imaging and album rows share: the image they start from and the
// one they make.
struct RowImages {
    ImageHandle source = nullptr;
    ImageHandle result = nullptr;
    void Free() {
        if (result && result != source) MemFree(result);
        if (source) MemFree(source);
        source = result = nullptr;
    }
};

// The code a clean read of the truncated copy of `file` returns.
ErrorCode TruncatedReadCode(const char* file) {
    const std::string path = (FixtureDirectory() / (std::string("cut-") + file)).string();
    ImageHandle image = nullptr;
    const ErrorCode code = ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE);
    if (image) MemFree(image);
    return code;
}

int EighthOfAPhoto(DWORD, DWORD) { return 8; }

// A row that reads `file` with ReadImage (a Photo CD file at the size of
// `photoCdSize`; a JPEG reduced to an eighth, as for its thumbnail, when
// `reduced`).
SweepRow ReaderRow(const std::string& file, int photoCdSize = 0, bool reduced = false) {
    auto images = std::make_shared<RowImages>();
    SweepRow row;
    row.name = (reduced ? "read reduced " : "read ") + file;
    // A read that runs out of memory says so in its own words.
    row.memoryCode = ERR_IMAGE_NO_MEMORY;
    const std::string path = Fixture(file);
    row.run = [images, path, photoCdSize, reduced] {
        ReadReduction reduction;
        reduction.choose = EighthOfAPhoto;
        return ReadImage(path.c_str(), &images->result, GetReadTypeOfPath(path.c_str()), nullptr, photoCdSize, FALSE,
                         reduced ? &reduction : nullptr);
    };
    row.outcome = [images] { return ImageBytes(images->result); };
    row.finish = [images] { images->Free(); };
    return row;
}

// A row of an imaging operation on the sweep picture of `bits`.
SweepRow ImagingRow(const std::string& name, WORD bits, const std::function<ImageHandle(ImageHandle)>& operation) {
    auto images = std::make_shared<RowImages>();
    SweepRow row;
    row.name = name;
    row.prepare = [images, bits] { images->source = SweepPicture(bits); };
    row.run = [images, operation] {
        images->result = operation(images->source);
        return images->result ? ERR_NONE : ERR_OUT_OF_MEMORY;
    };
    row.outcome = [images] { return ImageBytes(images->result); };
    row.finish = [images] { images->Free(); };
    return row;
}

// A row of an operation on the album loaded from `album` ("" for an empty one).
SweepRow AlbumRow(const std::string& name, const std::string& album, const std::function<ErrorCode()>& operation) {
    SweepRow row;
    row.name = name;
    row.prepare = [album] {
        EmptyAlbum();
        const std::string path = album.empty() ? WorkFile("new.alb") : Fixture(album);
        SetAlbumPath(path.c_str());
        if (!album.empty()) {
            ASSERT_EQ(LoadAlbum(nullptr, path.c_str()), ERR_NONE);
        }
    };
    row.run = operation;
    row.outcome = [] { return AlbumBytes(); };
    row.finish = [] { EmptyAlbum(); };
    return row;
}

// A row of an operation with the sweep picture of `bits` on the first album.
SweepRow AlbumImageRow(const std::string& name, WORD bits, const std::function<ErrorCode(ImageHandle)>& operation) {
    auto images = std::make_shared<RowImages>();
    SweepRow row = AlbumRow(name, "first.alb", [images, operation] { return operation(images->source); });
    const auto loadAlbum = row.prepare;
    row.prepare = [images, loadAlbum, bits] {
        loadAlbum();
        images->source = SweepPicture(bits);
    };
    row.finish = [images] {
        EmptyAlbum();
        images->Free();
    };
    return row;
}

std::vector<SweepRow> SweepRows() {
    std::vector<SweepRow> rows;

    // Readers: every writer's file, and the formats we only read.
    for (int type = 1; type <= SAVE_TYPE_COUNT; ++type)
        for (int subformat = 0; subformat < SAVE_SUBFORMAT_MAXIMUM; ++subformat)
            if (HasSaveWriter(type, subformat)) rows.push_back(ReaderRow(SaveFileName(type, subformat)));
    // Files that end early: what was read is kept, or the reader's code.
    for (const char* file : kTruncatedFiles) {
        SweepRow row = ReaderRow(std::string("cut-") + file);
        row.cleanCode = TruncatedReadCode(file);
        rows.push_back(row);
    }
    for (const char* file : kTodayFiles) rows.push_back(ReaderRow(file));
    for (const char* file : {"photo-o6.jpg", "progressive-o6.jpg"}) rows.push_back(ReaderRow(file, 0, true));
    if (HasReader(READTYPE_PCD)) rows.push_back(ReaderRow("photo.pcd", 1));
    if (HasReader(READTYPE_WMF)) rows.push_back(ReaderRow("drawing.wmf"));
    {
        auto images = std::make_shared<RowImages>();
        auto block = std::make_shared<Bytes>();
        SweepRow row;
        row.name = "clipboard DIB";
        row.prepare = [block] {
            const Bytes file = ReadFileBytes(Fixture("save1-1.bmp"));
            block->assign(file.begin() + 14, file.end());
        };
        row.run = [images, block] {
            return ClipboardDibToImage(nullptr, block->data(), block->size(), &images->result);
        };
        row.outcome = [images] { return ImageBytes(images->result); };
        row.finish = [images] { images->Free(); };
        rows.push_back(row);
    }

    // Writers: each type and sub-format, from the picture prepared for it.
    for (int type = 1; type <= SAVE_TYPE_COUNT; ++type)
        for (int subformat = 0; subformat < SAVE_SUBFORMAT_MAXIMUM; ++subformat) {
            if (!HasSaveWriter(type, subformat)) continue;
            auto images = std::make_shared<RowImages>();
            SweepRow row;
            row.name = "save " + SaveFileName(type, subformat);
            row.target = WorkFile("saved" + std::string(FindSaveType(type)->extension));
            row.prepare = [images, type, subformat] {
                images->result = SweepPicture(8);
                const SaveQuestionHandler previous = SetSaveQuestionHandler(AnswerYes);
                images->source = PrepareImageForSaveType(nullptr, images->result, type, subformat);
                SetSaveQuestionHandler(previous);
                if (images->source == images->result) images->result = nullptr;
            };
            const std::string target = row.target;
            row.run = [images, type, subformat, target] {
                return SaveImageFile(nullptr, target.c_str(), images->source, type, subformat);
            };
            row.outcome = [target] { return ReadFileBytes(target); };
            row.finish = [images] { images->Free(); };
            rows.push_back(row);
        }

    // Imaging operations.
    rows.push_back(ImagingRow("resize", 8, [](ImageHandle image) {
        ImageHandle resized = nullptr;
        return ResizeImage(nullptr, image, &resized, 37, 11) == ERR_NONE ? resized : nullptr;
    }));
    rows.push_back(ImagingRow("resize 24 bits", 24, [](ImageHandle image) {
        ImageHandle resized = nullptr;
        return ResizeImage(nullptr, image, &resized, 13, 29) == ERR_NONE ? resized : nullptr;
    }));
    rows.push_back(ImagingRow("resize part", 8, [](ImageHandle image) {
        return ResizeImageRect(nullptr, image, 2, 3, 17, 9, 30, 20);
    }));
    const struct {
        const char* name;
        WORD sourceBits;
        int targetBits;
        int method;
    } reductions[] = {
        {"reduce 24 to 8 ordered", 24, 8, DITHER_ORDERED},
        {"reduce 24 to 8 diffused", 24, 8, DITHER_ERROR_DIFFUSION},
        {"reduce 24 to 4 diffused", 24, 4, DITHER_ERROR_DIFFUSION},
        {"reduce 8 to 4 diffused", 8, 4, DITHER_ERROR_DIFFUSION},
    };
    for (const auto& reduction : reductions) {
        const int targetBits = reduction.targetBits, method = reduction.method;
        rows.push_back(ImagingRow(reduction.name, reduction.sourceBits, [targetBits, method](ImageHandle image) {
            ImageHandle reduced = nullptr;
            return ReduceColorDepth(nullptr, image, &reduced, targetBits, nullptr, method, nullptr) == ERR_NONE
                       ? reduced
                       : nullptr;
        }));
    }
    rows.push_back(ImagingRow("increase 4 to 24", 4, [](ImageHandle image) { return IncreaseColorDepth(nullptr, image, 24); }));
    rows.push_back(ImagingRow("increase 1 to 8", 1, [](ImageHandle image) { return IncreaseColorDepth(nullptr, image, 8); }));
    rows.push_back(ImagingRow("quantise", 24, [](ImageHandle image) { return QuantizeImage(nullptr, image, 256, 8); }));
    rows.push_back(ImagingRow("quantise to 16", 24, [](ImageHandle image) { return QuantizeImage(nullptr, image, 16, 4); }));
    rows.push_back(ImagingRow("black and white", 8, [](ImageHandle image) { return ReduceToBlackAndWhite(nullptr, image); }));
    rows.push_back(ImagingRow("greyscale", 24, [](ImageHandle image) { return ConvertToGreyscale(image); }));
    rows.push_back(ImagingRow("MacPaint page", 1, [](ImageHandle image) { return PlaceOnMacPaintPage(image); }));
    rows.push_back(ImagingRow("border", 8, [](ImageHandle image) { return AddImageBorder(image, 3, 2, 5, 1, 7); }));
    // The save preparations: each change an image may need before its writer.
    const struct {
        const char* name;
        WORD bits;
        int saveType, subformat;
    } preparations[] = {
        {"prepare 24 bits for GIF", 24, SAVE_TYPE_GIF, 0},
        {"prepare 8 bits for JPEG", 8, SAVE_TYPE_JPG, 0},
        {"prepare 8 bits for GEM", 8, SAVE_TYPE_IMG, 0},
        {"prepare 4 bits for MSP", 4, SAVE_TYPE_MSP, 0},
        {"prepare 8 bits for MacPaint", 8, SAVE_TYPE_MAC, SAVE_MAC_NO_HEADER},
        {"prepare 24 bits for CompuServe RLE", 24, SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE},
        {"prepare 1 bit for Windows RLE", 1, SAVE_TYPE_RLE, SAVE_RLE_WINDOWS},
    };
    for (const auto& preparation : preparations) {
        const int saveType = preparation.saveType, subformat = preparation.subformat;
        rows.push_back(ImagingRow(preparation.name, preparation.bits, [saveType, subformat](ImageHandle image) {
            const SaveQuestionHandler previous = SetSaveQuestionHandler(AnswerYes);
            ImageHandle prepared = PrepareImageForSaveType(nullptr, image, saveType, subformat);
            SetSaveQuestionHandler(previous);
            EXPECT_NE(prepared, image) << "the picture needs no change for this type";
            return prepared == image ? nullptr : prepared;
        }));
    }
    rows.push_back(ImagingRow("duplicate", 8, [](ImageHandle image) {
        ImageHandle copy = nullptr;
        return DuplicateImage(image, &copy) == ERR_NONE ? copy : nullptr;
    }));
    rows.push_back(ImagingRow("invert", 24, [](ImageHandle image) {
        ImageHandle inverted = nullptr;
        return InvertImage(image, &inverted) == ERR_NONE ? inverted : nullptr;
    }));
    rows.push_back(ImagingRow("thumbnail", 24, [](ImageHandle image) {
        ImageHandle thumbnail = nullptr;
        return MakeThumbnail(image, &thumbnail) == ERR_NONE ? thumbnail : nullptr;
    }));

    // Album operations.
    rows.push_back(AlbumRow("album load", "", [] { return LoadAlbum(nullptr, Fixture("first.alb").c_str()); }));
    rows.push_back(AlbumRow("album merge", "first.alb", [] { return MergeAlbum(nullptr, Fixture("second.alb").c_str()); }));
    {
        SweepRow row = AlbumRow("album save", "first.alb", [] { return SaveAlbum(nullptr, WorkFile("saved.alb").c_str()); });
        row.target = WorkFile("saved.alb");
        row.outcome = [] { return ReadFileBytes(WorkFile("saved.alb")); };
        rows.push_back(row);
    }
    rows.push_back(AlbumRow("album add files", "first.alb", [] {
        const std::string paths[] = {Fixture("save13-0.pcx"), Fixture("save17-1.tga"), Fixture("save1-0.bmp")};
        const char* pointers[] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
        AlbumTask task;
        return AddSelectedFiles(task, pointers, 3);
    }));
    rows.push_back(AlbumRow("album scan", "first.alb", [] {
        AlbumTask task;
        ScanDirectory(task, Fixture("scan").c_str(), 0, "*.*", false);
        return task.aborted ? ERR_OUT_OF_MEMORY : ERR_NONE;
    }));
    {
        SweepRow row = AlbumRow("album update thumbnails", "first.alb", [] {
            AlbumTask task;
            UpdateThumbnails(task);
            return task.aborted ? ERR_OUT_OF_MEMORY : ERR_NONE;
        });
        const auto loadAlbum = row.prepare;
        row.prepare = [loadAlbum] {
            loadAlbum();
            // Every file looks changed since its entry was made.
            for (DWORD i = 0; i < theAlbum.count; ++i) {
                AlbumEntry entry;
                ASSERT_TRUE(ReadAlbumEntry(i, &entry));
                entry.fileDate ^= 1;
                WriteAlbumEntry(i, entry);
            }
        };
        rows.push_back(row);
    }
    for (int key = 0; key < 10; ++key)
        rows.push_back(AlbumRow("album sort " + std::to_string(key), "first.alb",
                                [key] { return SortAlbum(SORT_BY_WIDTH + key, true); }));
    rows.push_back(AlbumImageRow("album add entry", 24, [](ImageHandle image) {
        return AddEntry(image, Fixture("save5-0.gif").c_str());
    }));
    rows.push_back(AlbumImageRow("album update entry", 4, [](ImageHandle image) {
        return RefreshEntry(image, Fixture("save1-0.bmp").c_str(), 0);
    }));
    rows.push_back(AlbumRow("album remove", "first.alb", [] {
        DeleteEntry(1);
        return ERR_NONE;
    }));
    return rows;
}

// Where a run stands against the clean run.
class SweepRun {
public:
    SweepRun(const SweepRow& row, const Bytes& clean) : row_(row), clean_(clean) {}
    // The code of the clean run stands for success.

    // Runs the row with the fault armed by `arm`; `expected` is the code of a
    // failure, and with `mustFail` success is a fault too. False after a
    // fault (reported).
    bool Check(const std::string& fault, ErrorCode expected, bool mustFail, const std::function<void()>& arm) {
        if (!row_.target.empty()) WriteFileBytes(row_.target, kPreviousFile);
        const int handles = MemHandlesInUse();
        const size_t blocks = HeapLiveBlocks();
        const auto fixtures = FolderContents(FixtureDirectory());
        const auto before = FolderContents(WorkDirectory());
        row_.prepare();
        arm();
        const ErrorCode code = row_.run();
        HeapClearLimits();
        FileFaultClear();
        std::string faults;
        if (expected == ERR_NONE) expected = row_.cleanCode;
        if (code == row_.cleanCode) {
            if (mustFail) faults += "; success reported on failure";
            if (row_.outcome() != clean_) faults += "; success with another result";
            std::vector<std::string> names, namesBefore;
            for (const auto& entry : FolderContents(WorkDirectory())) names.push_back(entry.first);
            for (const auto& entry : before) namesBefore.push_back(entry.first);
            if (names != namesBefore) faults += "; a file was left behind";
        } else {
            if (code != expected) faults += "; expected code " + std::to_string(expected);
            if (FolderContents(WorkDirectory()) != before) faults += "; a file changed or was left behind";
        }
        row_.finish();
        if (MemHandlesInUse() != handles) faults += "; a managed handle was left behind";
        if (HeapLiveBlocks() != blocks) faults += "; a block was left behind";
        if (FolderContents(FixtureDirectory()) != fixtures) faults += "; a fixture changed";
        // Back to the previous file alone.
        for (const auto& entry : FolderContents(WorkDirectory()))
            if (!before.count(entry.first)) fs::remove(WorkDirectory() / entry.first);
        if (faults.empty()) return true;
        ADD_FAILURE() << row_.name << ", " << fault << ": code " << code << faults;
        return false;
    }

private:
    const SweepRow& row_;
    const Bytes& clean_;
};

class FaultSweep : public testsupport::QuietHeapTest {
protected:
    static void SetUpTestSuite() {
        const MessageBoxHandler previous = SetMessageBoxHandler(testsupport::QuietMessageBox);
        MemFree(MemAlloc(MEM_FLAGS, 16));
        MakeFixtures();
        SetMessageBoxHandler(previous);
    }
    static void TearDownTestSuite() {
        EmptyAlbum();
        std::error_code error;
        fs::remove_all(SweepDirectory(), error);
    }
};

TEST_F(FaultSweep, EveryAllocationAndWriteOfEveryOperationFailsCleanly) {
    ASSERT_FALSE(HasFailure()) << "the fixtures could not be made";
    int runs = 0;
    for (const SweepRow& row : SweepRows()) {
        SCOPED_TRACE(row.name);
        // The clean run: its result, allocations and writes.
        if (!row.target.empty()) WriteFileBytes(row.target, kPreviousFile);
        const int handles = MemHandlesInUse();
        const size_t blocks = HeapLiveBlocks();
        row.prepare();
        const uint64_t allocationsBefore = HeapAllocationCalls();
        const uint64_t writesBefore = FileWriteCalls();
        ASSERT_EQ(row.run(), row.cleanCode) << row.name << " without a fault";
        const long allocations = long(HeapAllocationCalls() - allocationsBefore);
        const long writes = long(FileWriteCalls() - writesBefore);
        const Bytes clean = row.outcome();
        row.finish();
        std::printf("%-36s %4ld allocations %4ld writes\n", row.name.c_str(), allocations, writes);
        ASSERT_EQ(MemHandlesInUse(), handles) << row.name << " leaks a managed handle when it succeeds";
        ASSERT_EQ(HeapLiveBlocks(), blocks) << row.name << " leaks a block when it succeeds";
        if (!row.target.empty()) ASSERT_NE(clean, kPreviousFile) << row.name << " wrote nothing";

        SweepRun run(row, clean);
        // Each row reports its first faulty run only.
        bool sound = true;
        for (long k = 1; k <= allocations + 1 && sound; ++k) {
            sound = run.Check("allocation " + std::to_string(k) + " fails once", k <= allocations ? row.memoryCode : ERR_NONE, false,
                      [k] { HeapFailOnce(k - 1); });
            sound = run.Check("allocations fail from " + std::to_string(k), k <= allocations ? row.memoryCode : ERR_NONE, false,
                      [k] { HeapFailAfter(k - 1); });
            runs += 2;
        }
        if (row.target.empty()) continue;
        EXPECT_GT(writes, 0) << row.name << " writes through no replacement file";
        for (long k = 1; k <= writes + 1 && sound; ++k) {
            sound = run.Check("write " + std::to_string(k) + " comes up short", k <= writes ? ERR_WRITE_FILE : ERR_NONE, k <= writes,
                      [k] { FileFaultSet(FILE_FAULT_SHORT_WRITE, k - 1); });
            sound = sound && run.Check("the disk is full from write " + std::to_string(k), ERR_WRITE_FILE, true,
                      [k] { FileFaultSet(FILE_FAULT_DISK_FULL, k - 1); });
            runs += 2;
        }
        if (sound) run.Check("the rename fails", ERR_CREATE_FILE, true, [] { FileFaultSet(FILE_FAULT_RENAME, 0); });
        ++runs;
    }
    RecordProperty("runs", runs);
    std::printf("fault sweep: %d runs\n", runs);
}

}  // namespace
