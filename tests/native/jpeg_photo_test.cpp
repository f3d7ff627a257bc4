// Photos: a JPEG file's Exif orientation read upright (against djpeg's pixels
// turned by ImageMagick, which also reads our Exif segments), malformed Exif
// structures passed over, and decoding reduced in the inverse transform
// against djpeg -scale.
#include <gtest/gtest.h>

#include <string>

#include "support/exiffiles.h"
#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/jpegfiles.h"
#include "support/shellcommand.h"
#include "thumbkp/codecs/jpeg/jpegexif.h"
#include "thumbkp/formats/jpeg.h"
#include "thumbkp/formats/readimage.h"

namespace {

using exiftest::Bytes;

// ImageMagick's operation that brings a picture stored with each orientation
// upright.
const char* const kUprightOperation[9] = {
    "", "", "-flop", "-rotate 180", "-flip", "-transpose", "-rotate 90", "-transverse", "-rotate 270",
};

class JpegPhotoTest : public testsupport::FormatTest {
protected:
    void SetUp() override {
        if (!HaveProgram("cjpeg") || !HaveProgram("djpeg")) GTEST_SKIP() << "cjpeg and djpeg are not installed";
        FormatTest::SetUp();
    }
    RgbPicture Ours(const Bytes& file, const std::string& name = "photo.jpg") {
        const std::string path = ScratchPath(name);
        WriteFileBytes(path, file);
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_JPG, nullptr, 0, FALSE), ERR_NONE) << name;
        if (!image) return {};
        const RgbPicture picture = ImageToRgb(image);
        MemFree(image);
        return picture;
    }
    // The picture ImageMagick makes of a file by `operation`; JPEG files read
    // as djpeg reads them (integer transform, chroma repeated).
    bool Magick(const std::string& input, const std::string& operation, RgbPicture* picture) {
        const std::string out = input + ".magick.ppm";
        const std::string reading = "-define jpeg:dct-method=integer -define jpeg:fancy-upsampling=off ";
        if (RunCommand("convert " + reading + "'" + input + "' " + operation + " -depth 8 '" + out + "' 2>/dev/null") != 0)
            return false;
        return ReadPnm(out, picture);
    }
};

TEST_F(JpegPhotoTest, EveryOrientationReadsUpright) {
    if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const struct {
        const char* options;
        bool grey;
    } kinds[] = {{"-sample 2x2", false}, {"-sample 1x1", false}, {"-grayscale", true}};
    for (const auto& kind : kinds) {
        // Odd sides, not a square: every turn and mirror shows.
        const Bytes plain = jpegtest::CjpegFile(jpegtest::TestPicture(61, 37), kind.options);
        ASSERT_FALSE(plain.empty());
        const std::string plainPath = ScratchPath("plain.jpg");
        WriteFileBytes(plainPath, plain);
        RgbPicture stored;
        ASSERT_TRUE(jpegtest::DjpegPicture(plainPath, &stored));
        const std::string storedPath = ScratchPath("stored.ppm");
        ASSERT_TRUE(WritePpm(storedPath, stored));
        for (int orientation = 1; orientation <= 8; ++orientation) {
            for (const bool bigEndian : {false, true}) {
                const std::string what = std::string(kind.options) + " orientation " + std::to_string(orientation) +
                                         (bigEndian ? " MM" : " II");
                const Bytes file = exiftest::WithExifSegment(
                    plain, exiftest::OrientationTiff((uint16_t)orientation, bigEndian), orientation % 2 == 0);
                RgbPicture upright;
                ASSERT_TRUE(Magick(storedPath, kUprightOperation[orientation], &upright)) << what;
                const RgbPicture ours = Ours(file);
                EXPECT_EQ(ours.width, orientation >= 5 ? 37 : 61) << what;
                jpegtest::ExpectAgreement(ours, upright, kind.grey, what);
                // ImageMagick reads the same segment to the same picture.
                const std::string path = ScratchPath("oriented.jpg");
                WriteFileBytes(path, file);
                RgbPicture theirs;
                ASSERT_TRUE(Magick(path, "-auto-orient", &theirs)) << what;
                ASSERT_EQ(theirs.width, upright.width) << what;
                ASSERT_EQ(theirs.height, upright.height) << what;
                jpegtest::ExpectAgreement(ours, theirs, kind.grey, what);
            }
        }
    }
}

// Every structure here is read past: orientation 1, the file read as if it
// had no Exif segment at all.
TEST_F(JpegPhotoTest, MalformedExifStructuresArePassedOver) {
    const Bytes plain = jpegtest::CjpegFile(jpegtest::TestPicture(61, 37), "-sample 2x2");
    ASSERT_FALSE(plain.empty());
    const RgbPicture expected = Ours(plain);
    using exiftest::Put16;
    using exiftest::Put32;
    const size_t entry = exiftest::kOrientationEntryAt;
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;  // of a little-endian structure with orientation 6
    } cases[] = {
        {"empty", [](Bytes& t) { t.clear(); }},
        {"header cut short", [](Bytes& t) { t.resize(7); }},
        {"directory cut short", [](Bytes& t) { t.resize(exiftest::kDirectoryAt + 1); }},
        {"entries cut short", [entry](Bytes& t) { t.resize(entry + 11); }},
        {"unknown byte order", [](Bytes& t) { t[0] = t[1] = 'X'; }},
        {"mixed byte order", [](Bytes& t) { t[1] = 'M'; }},
        {"no 42", [](Bytes& t) { Put16(t, 2, 43, false); }},
        {"directory beyond the end", [](Bytes& t) { Put32(t, 4, 0xFFFFFFF0u, false); }},
        {"directory at the end", [](Bytes& t) { Put32(t, 4, (uint32_t)t.size() - 1, false); }},
        {"directory inside the header", [](Bytes& t) { Put32(t, 4, 2, false); }},
        {"directory overlapping the header", [](Bytes& t) { Put32(t, 4, 0, false); }},
        {"entry count past the end", [](Bytes& t) { Put16(t, exiftest::kDirectoryAt, 0xFFFF, false); }},
        {"orientation outside its count", [](Bytes& t) { Put16(t, exiftest::kDirectoryAt, 1, false); }},
        {"orientation as a LONG", [entry](Bytes& t) { Put16(t, entry + 2, 4, false); }},
        {"orientation as ASCII", [entry](Bytes& t) { Put16(t, entry + 2, 2, false); }},
        {"two orientations", [entry](Bytes& t) { Put32(t, entry + 4, 2, false); }},
        {"no orientations", [entry](Bytes& t) { Put32(t, entry + 4, 0, false); }},
        {"orientation 0", [entry](Bytes& t) { Put16(t, entry + 8, 0, false); }},
        {"orientation 9", [entry](Bytes& t) { Put16(t, entry + 8, 9, false); }},
        {"orientation 0x0106", [entry](Bytes& t) { Put16(t, entry + 8, 0x0106, false); }},
        {"orientation in the high half", [entry](Bytes& t) { Put32(t, entry + 8, 0x00060000u, false); }},
        // The next-directory offset leads back to the first one, and the
        // first directory to the header: only the first is read, once.
        {"directory loop",
         [](Bytes& t) {
             Put32(t, exiftest::kNextDirectoryAt, (uint32_t)exiftest::kDirectoryAt, false);
             Put16(t, exiftest::kOrientationEntryAt, 0x0111, false);
         }},
        {"offsets past the end everywhere",
         [](Bytes& t) {
             Put32(t, exiftest::kDirectoryAt + 2 + 8, 0xFFFFFFFFu, false);
             Put32(t, exiftest::kNextDirectoryAt, 0x7FFFFFFFu, false);
             Put16(t, exiftest::kOrientationEntryAt, 0x0111, false);
         }},
    };
    for (const auto& c : cases) {
        Bytes tiff = exiftest::OrientationTiff(6, false);
        c.damage(tiff);
        EXPECT_EQ(ExifOrientation(tiff.data(), tiff.size()), 1) << c.what;
        const RgbPicture ours = Ours(exiftest::WithExifSegment(plain, tiff));
        EXPECT_TRUE(ours == expected) << c.what;
    }
    // Segments that are not Exif ones, or too short to be: read past.
    const struct {
        const char* what;
        Bytes segment;
    } segments[] = {
        {"APP1 of length 2", {0xFF, 0xE1, 0, 2}},
        {"APP1 of length 0", {0xFF, 0xE1, 0, 0}},
        {"identifier alone", {0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0}},
        {"identifier cut short", {0xFF, 0xE1, 0, 6, 'E', 'x', 'i', 'f'}},
        {"another identifier", {0xFF, 0xE1, 0, 16, 'h', 't', 't', 'p', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8}},
    };
    for (const auto& s : segments) {
        Bytes file(plain.begin(), plain.begin() + 2);
        file.insert(file.end(), s.segment.begin(), s.segment.end());
        file.insert(file.end(), plain.begin() + 2, plain.end());
        EXPECT_TRUE(Ours(file) == expected) << s.what;
    }
    // Every prefix of a good structure and every single-byte change of it
    // gives its orientation or 1, without reading outside it (ASan build).
    const Bytes good = exiftest::OrientationTiff(6, true);
    for (size_t size = 0; size <= good.size(); ++size) {
        const Bytes prefix(good.begin(), good.begin() + (ptrdiff_t)size);
        const int value = ExifOrientation(prefix.data(), prefix.size());
        EXPECT_TRUE(value == 1 || (value == 6 && size >= exiftest::kOrientationEntryAt + 12)) << size;
    }
    for (size_t at = 0; at < good.size(); ++at)
        for (const int change : {0x01, 0x80, 0xFF}) {
            Bytes changed = good;
            changed[at] ^= (uint8_t)change;
            const int value = ExifOrientation(changed.data(), changed.size());
            EXPECT_TRUE(value >= 1 && value <= 8) << at;
        }
}

// The first Exif segment with an orientation counts (each segment goes in
// behind SOI, so the one added last comes first).
TEST_F(JpegPhotoTest, TheFirstOrientationCounts) {
    const Bytes plain = jpegtest::CjpegFile(jpegtest::TestPicture(61, 37), "-sample 2x2");
    const Bytes twice = exiftest::WithExifSegment(exiftest::WithExifSegment(plain, exiftest::OrientationTiff(3, false)),
                                                  exiftest::OrientationTiff(6, false));
    EXPECT_EQ(Ours(twice).width, 37);
    EXPECT_TRUE(Ours(twice) == Ours(exiftest::WithExifSegment(plain, exiftest::OrientationTiff(6, false))));
}

int forcedReduction = 1;
int ForcedReduction(DWORD, DWORD) { return forcedReduction; }

// The JPEG file at `path` read at 1/`reduction` scale into `picture`;
// `read` says how.
ErrorCode ReadReduced(const std::string& path, int reduction, ReadReduction* read, RgbPicture* picture) {
    forcedReduction = reduction;
    *read = ReadReduction();
    read->choose = ForcedReduction;
    ImageHandle image = nullptr;
    const ErrorCode code = ReadImage(path.c_str(), &image, READTYPE_JPG, nullptr, 0, FALSE, read);
    if (image) {
        *picture = ImageToRgb(image);
        MemFree(image);
    }
    return code;
}

// Our reduced decode against djpeg's scaled one. djpeg's reduced transforms
// take the low frequencies, ours average the full transform's samples, so
// edges and texture differ a little; both give flat areas the block mean.
TEST_F(JpegPhotoTest, ReducedDecodesAgreeWithDjpegScale) {
    const char* options[] = {"-sample 2x2", "-sample 1x1", "-sample 2x1", "-grayscale", "-sample 2x2 -restart 1"};
    const int sizes[][2] = {{203, 131}, {640, 480}, {17, 9}, {1, 1}};
    for (const char* option : options)
        for (const auto& size : sizes)
            for (const int reduction : {2, 4, 8}) {
                const std::string what = std::string(option) + " " + std::to_string(size[0]) + "x" +
                                         std::to_string(size[1]) + " 1/" + std::to_string(reduction);
                const Bytes file = jpegtest::CjpegFile(jpegtest::TestPicture(size[0], size[1]), option);
                ASSERT_FALSE(file.empty()) << what;
                const std::string path = ScratchPath("reduced.jpg");
                WriteFileBytes(path, file);
                const std::string out = path + ".scaled.pnm";
                ASSERT_EQ(RunCommand("djpeg -dct int -nosmooth -scale 1/" + std::to_string(reduction) +
                                     " -pnm -outfile '" + out + "' '" + path + "' 2>/dev/null"),
                          0);
                RgbPicture peer;
                ASSERT_TRUE(ReadPnm(out, &peer)) << what;
                ReadReduction read;
                RgbPicture ours;
                ASSERT_EQ(ReadReduced(path, reduction, &read, &ours), ERR_NONE) << what;
                EXPECT_EQ(read.reduction, reduction) << what;
                EXPECT_EQ(read.fullWidth, (DWORD)size[0]) << what;
                EXPECT_EQ(read.fullHeight, (DWORD)size[1]) << what;
                ASSERT_EQ(ours.width, peer.width) << what;
                ASSERT_EQ(ours.height, peer.height) << what;
                jpegtest::ExpectAgreement(ours, peer, std::string(option) == "-grayscale", what);
            }
}

// A progressive file reduced in the inverse transform reads as its sequential
// twin of the same coefficients does at the same reduction.
TEST_F(JpegPhotoTest, ProgressivePhotosReduceAsTheirSequentialTwins) {
    for (const char* option : {"-sample 2x2", "-sample 1x1 -restart 1", "-grayscale"})
        for (const int reduction : {2, 4, 8}) {
            const std::string what = std::string(option) + " 1/" + std::to_string(reduction);
            const Bytes sequential = jpegtest::CjpegFile(jpegtest::TestPicture(203, 131), option);
            const Bytes progressive = jpegtest::JpegtranFile(sequential, "-progressive");
            ASSERT_NE(jpegtest::FindSegment(progressive, 0xC2), std::string::npos) << what;
            RgbPicture pictures[2];
            const Bytes* files[2] = {&sequential, &progressive};
            for (int which = 0; which < 2; ++which) {
                const std::string path = ScratchPath(which ? "twin-progressive.jpg" : "twin-sequential.jpg");
                WriteFileBytes(path, *files[which]);
                ReadReduction read;
                ASSERT_EQ(ReadReduced(path, reduction, &read, &pictures[which]), ERR_NONE) << what;
                EXPECT_EQ(read.reduction, reduction) << what;
            }
            EXPECT_EQ(pictures[0].width, (203 + reduction - 1) / reduction) << what;
            EXPECT_TRUE(pictures[1] == pictures[0]) << what;
        }
}

// thumbkp-cli shows a turned photo upright: info names its upright size, an
// album keeps it, and the thumbnail command makes the album's thumbnail.
TEST_F(JpegPhotoTest, TheCommandLineShowsPhotosUpright) {
    const std::string cli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
    const std::string photo = ScratchPath("cli-turned.jpg");
    WriteFileBytes(photo, exiftest::WithExifSegment(jpegtest::CjpegFile(jpegtest::TestPicture(700, 650), "-sample 2x2"),
                                                   exiftest::OrientationTiff(8, true)));
    const auto info = testsupport::Shell(cli + " info '" + photo + "'");
    EXPECT_NE(info.out.find("cli-turned.jpg: 650x700x24 JPEG"), std::string::npos) << info.out;
    const std::string album = ScratchPath("cli-photos.alb");
    std::remove(album.c_str());
    ASSERT_EQ(testsupport::Shell(cli + " album create '" + album + "' --title Photos").status, 0);
    EXPECT_EQ(testsupport::Shell(cli + " album add '" + album + "' '" + photo + "'").status, 0);
    const auto list = testsupport::Shell(cli + " album list '" + album + "'");
    EXPECT_NE(list.out.find("cli-turned.jpg\t650\t700\t24\t"), std::string::npos) << list.out;
    const std::string thumbnail = ScratchPath("cli-turned.bmp");
    ASSERT_EQ(testsupport::Shell(cli + " thumbnail '" + photo + "' '" + thumbnail + "' --yes").status, 0);
    const RgbPicture made = ReadPictureFile(thumbnail);
    EXPECT_EQ(made.width, 74);
    EXPECT_EQ(made.height, 80);
}

}  // namespace
