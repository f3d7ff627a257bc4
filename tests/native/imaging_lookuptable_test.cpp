// Error diffusion to 16 colours with the colour lookup table already in
// memory (as the main window keeps it on 16-colour displays) instead of the
// lookup file: the same pixels, no file read, one work buffer fewer.
#include <filesystem>
#include <fstream>

#include "support/imagefixtures.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/imaging/reducedepth.h"

using namespace imagingtest;

namespace {

class LookupTableTest : public ImagingTest {
protected:
    // A picture that reaches many 15-bit keys and carries errors across rows:
    // a 24-bit colour ramp, and an 8-bit one through a colour table of its own.
    ImageHandle Ramp24() {
        return Make(37, 11, 24, {}, [](DWORD x, DWORD y) { return Rgb(x * 7, y * 23, (x * y * 5) & 255); });
    }
    ImageHandle Ramp8() {
        std::vector<RGBQUAD> colors;
        for (DWORD i = 0; i < 256; ++i) colors.push_back(Quad(BYTE(i), BYTE(255 - i), BYTE(i * 3)));
        return Make(19, 9, 8, colors, [](DWORD x, DWORD y) { return (x * 13 + y * 29) & 255; });
    }
};

class TableFile {
public:
    TableFile(const char* name, const std::vector<BYTE>& bytes)
        : path_(std::filesystem::temp_directory_path() / name) {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~TableFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(LookupTableTest, TheTableInMemoryGivesThePixelsOfTheFile) {
    // The table the build writes, and one unlike any nearest-colour answer
    // (so that a search in place of the table would show).
    std::vector<BYTE> scrambled(32768);
    for (size_t i = 0; i < scrambled.size(); ++i) scrambled[i] = BYTE((i * 7 + i / 1024) % 16);
    const TableFile scrambledFile("imaging-lookuptable-scrambled.dat", scrambled);
    const std::string files[] = {ColorLookupFilePath(), scrambledFile.path()};
    for (const std::string& file : files) {
        const std::vector<BYTE> table = ReadBytes(file);
        ASSERT_GE(table.size(), 32768u) << file;
        for (ImageHandle source : {Ramp24(), Ramp8()}) {
            ImageHandle fromFile = nullptr, fromTable = nullptr;
            ASSERT_EQ(ReduceColorDepth(nullptr, source, &fromFile, 4, nullptr, DITHER_ERROR_DIFFUSION, file.c_str()),
                      ERR_NONE);
            Keep(fromFile);
            ASSERT_EQ(ReduceColorDepth(nullptr, source, &fromTable, 4, nullptr, DITHER_ERROR_DIFFUSION, nullptr,
                                       table.data()),
                      ERR_NONE);
            Keep(fromTable);
            EXPECT_EQ(View(fromFile).block, View(fromTable).block) << file;
            EXPECT_EQ(0, std::memcmp(&View(fromTable).color(0), SixteenColorOutputPalette(), 64));
        }
    }
    // The scrambled table really is what picks the colours.
    ImageHandle black = Make(3, 1, 24, {}, [](DWORD, DWORD) { return 0u; });
    std::vector<BYTE> allRed(32768, 9);
    ImageHandle reduced = nullptr;
    ASSERT_EQ(ReduceColorDepth(nullptr, black, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION, nullptr, allRed.data()),
              ERR_NONE);
    Keep(reduced);
    EXPECT_EQ(View(reduced).pixel(0, 0), 9u);
}

TEST_F(LookupTableTest, WithTheTableTheFileIsNotRead) {
    ImageHandle source = Ramp24();
    const std::vector<BYTE> table = ReadBytes(ColorLookupFilePath());
    ASSERT_GE(table.size(), 32768u);
    ImageHandle expected = nullptr;
    ASSERT_EQ(ReduceColorDepth(nullptr, source, &expected, 4, nullptr, DITHER_ERROR_DIFFUSION, ColorLookupFilePath()),
              ERR_NONE);
    Keep(expected);
    // A missing file (800 on its own) and a short one (202 on its own) do not matter.
    const std::string missing = (std::filesystem::temp_directory_path() / "imaging-lookuptable-none.dat").string();
    const TableFile shortFile("imaging-lookuptable-short.dat", std::vector<BYTE>(100, 3));
    for (const std::string& file : {missing, shortFile.path()}) {
        ImageHandle reduced = nullptr;
        ASSERT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION, file.c_str(),
                                   table.data()),
                  ERR_NONE)
            << file;
        Keep(reduced);
        EXPECT_EQ(View(reduced).block, View(expected).block) << file;
    }
    ImageHandle reduced = source;
    EXPECT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION, missing.c_str()),
              ERR_DATA_FILE);
    EXPECT_EQ(reduced, nullptr);
}

TEST_F(LookupTableTest, TheTableServesOnlyDiffusionToTheSixteenColours) {
    // A caller palette, an 8-bit target and ordered dithering give what they
    // give without the table, even a table that maps everything to red.
    ImageHandle source = Ramp24();
    const std::vector<BYTE> allRed(32768, 9);
    std::vector<RGBQUAD> palette(16, Quad(255, 255, 255));  // black and fifteen whites
    palette[0] = Quad(0, 0, 0);
    struct Case {
        int bits;
        const RGBQUAD* palette;
        int method;
    } cases[] = {
        {4, palette.data(), DITHER_ERROR_DIFFUSION},
        {8, nullptr, DITHER_ERROR_DIFFUSION},
        {8, nullptr, DITHER_ORDERED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, method " << c.method);
        ImageHandle without = nullptr, with = nullptr;
        ASSERT_EQ(ReduceColorDepth(nullptr, source, &without, c.bits, c.palette, c.method, nullptr), ERR_NONE);
        Keep(without);
        ASSERT_EQ(ReduceColorDepth(nullptr, source, &with, c.bits, c.palette, c.method, nullptr, allRed.data()),
                  ERR_NONE);
        Keep(with);
        EXPECT_EQ(View(without).block, View(with).block);
    }
}

TEST_F(LookupTableTest, OutOfMemoryAtEachAllocationWithTheTable) {
    ImageHandle source = Make(9, 5, 24, {}, [](DWORD x, DWORD y) { return Rgb(x * 20, 140, y * 50); });
    const std::vector<BYTE> table = ReadBytes(ColorLookupFilePath());
    ASSERT_GE(table.size(), 32768u);
    const int failures = FailEachAllocation([&](bool& failed) {
        ImageHandle reduced = nullptr;
        const ErrorCode code =
            ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION, nullptr, table.data());
        failed = code != ERR_NONE;
        if (failed) {
            EXPECT_EQ(code, ERR_OUT_OF_MEMORY);
        }
        return reduced;
    });
    // The result, two error rows, the source row and the result row: no lookup buffer.
    EXPECT_GE(failures, 5);
    EXPECT_EQ(MemLockCount(source), 0);
}

}  // namespace
