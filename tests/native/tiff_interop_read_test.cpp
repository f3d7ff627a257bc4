// Tagged image files written by libtiff's tools, netpbm and Pillow read to
// the pixels tiff2rgba decodes: RGB in every compression the reader takes
// with strips of several rows, both byte orders, grey of 4 and 8 bits either
// way up, bilevel, 4- and 8-bit palettes, Modified Huffman and CMYK; and the
// files the reader refuses (separate planes, deflate, JPEG, two-dimensional
// fax coding) with their codes.
#include <gtest/gtest.h>

#include <string>

#include "support/imagefixtures.h"
#include "support/peerdecode.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

using testsupport::Substitute;

// Bands of equal pixels and rows of little repetition, large enough that
// LZW strips pass 4094 codes and clear their tables.
RgbPicture InteropPicture(int width, int height) {
    RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool band = x < 12;
            const unsigned value = band ? (unsigned)y * 9 : (unsigned)(x * 7919 + y * 104729) >> 2;
            picture.rgb.insert(picture.rgb.end(), {(uint8_t)value, (uint8_t)(value >> 3 ^ x), (uint8_t)(255 - value * 3)});
        }
    return picture;
}

std::string PillowPython() {
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (RunCommand(std::string(python) + " -c 'import PIL' 2>/dev/null") == 0) return python;
    return "";
}

class TiffInteropReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"tiff2rgba", "tifftopnm", "ppm2tiff", "tiffcp", "tiffset", "pamtotiff", "ppmtopgm",
                                 "pgmtopbm", "pamdepth", "pnmquant", "pnmtotiffcmyk"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        python_ = PillowPython();
        baseline_ = MemHandlesInUse();
        const RgbPicture picture = InteropPicture(97, 61);
        ppm_ = ScratchPath("interop.ppm");
        ASSERT_TRUE(WritePpm(ppm_, picture));
        ASSERT_EQ(RunCommand("ppmtopgm '" + ppm_ + "' > '" + Pgm() + "'"), 0);
    }
    void TearDown() override {
        if (!IsSkipped()) EXPECT_EQ(MemHandlesInUse(), baseline_);
    }
    std::string Pgm() const { return ppm_ + ".pgm"; }

    // Makes `tif` with `command` (%1 the PPM, %2 the PGM, %3 the file).
    void Make(const std::string& command, const std::string& tif) {
        std::string line = Substitute(command, ppm_, Pgm());
        for (size_t at; (at = line.find("%3")) != std::string::npos;) line.replace(at, 2, tif);
        ASSERT_EQ(RunCommand(line + " 2>/dev/null"), 0) << line;
    }
    // tiff2rgba's pixels of the file (its alpha dropped).
    RgbPicture Peer(const std::string& tif) {
        RgbPicture picture;
        EXPECT_TRUE(testsupport::DecodeWithPeer("tiff2rgba", "tiff2rgba -c none '%1' '%1.rgba.tif' && tifftopnm '%1.rgba.tif' 2>/dev/null > '%2'", tif, &picture));
        return picture;
    }
    ErrorCode Ours(const std::string& tif, RgbPicture* picture) {
        ImageHandle image = nullptr;
        const ErrorCode code = ReadImage(tif.c_str(), &image, READTYPE_TIF, nullptr, 0, FALSE);
        if (image) {
            *picture = ImageToRgb(image);
            MemFree(image);
        }
        return code;
    }

    std::string python_;
    std::string ppm_;
    int baseline_ = 0;
};

TEST_F(TiffInteropReadTest, FilesOfTheToolsReadToTheirPixels) {
    struct Case {
        const char* name;
        const char* command;
    } cases[] = {
        {"none", "ppm2tiff -c none -r 7 '%1' '%3'"},
        {"packbits", "ppm2tiff -c packbits -r 5 '%1' '%3'"},
        {"lzw", "ppm2tiff -c lzw -r 61 '%1' '%3'"},
        {"lzw-predictor", "ppm2tiff -c lzw:2 -r 9 '%1' '%3'"},
        {"motorola-lzw", "ppm2tiff -c none '%1' '%3.in' && tiffcp -B -r 8 -c lzw:2 '%3.in' '%3'"},
        {"intel-packbits", "ppm2tiff -c none '%1' '%3.in' && tiffcp -L -r 3 -c packbits '%3.in' '%3'"},
        {"motorola-none", "ppm2tiff -c none '%1' '%3.in' && tiffcp -B -r 16 -c none '%3.in' '%3'"},
        {"grey-minisblack", "pamtotiff -minisblack '%2' > '%3'"},
        {"grey-miniswhite", "pamtotiff -miniswhite '%2' > '%3'"},
        {"grey-lzw", "pamtotiff -lzw -predictor=2 '%2' > '%3'"},
        {"grey-4", "pamdepth 15 '%2' | pamtotiff > '%3'"},
        {"grey-4-miniswhite", "pamdepth 15 '%2' | pamtotiff -miniswhite -packbits > '%3'"},
        {"bilevel-miniswhite", "pgmtopbm -threshold '%2' | pamtotiff -miniswhite > '%3'"},
        {"bilevel-minisblack", "pgmtopbm -threshold '%2' | pamtotiff -minisblack -packbits > '%3'"},
        {"palette-4", "pnmquant 16 '%1' 2>/dev/null | pamtotiff -indexbits=4 > '%3'"},
        {"palette-8", "pnmquant 200 '%1' 2>/dev/null | pamtotiff -indexbits=8 -lzw > '%3'"},
        {"cmyk", "pnmtotiffcmyk '%1' > '%3'"},
        {"cmyk-lzw", "pnmtotiffcmyk -lzw '%1' > '%3'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tif = ScratchPath(std::string("tools-") + c.name + ".tif");
        Make(c.command, tif);
        RgbPicture ours;
        ASSERT_EQ(Ours(tif, &ours), ERR_NONE);
        const RgbPicture peer = Peer(tif);
        EXPECT_EQ(ours.width, peer.width);
        EXPECT_EQ(ours.height, peer.height);
        EXPECT_TRUE(ours.rgb == peer.rgb);
    }
}

TEST_F(TiffInteropReadTest, PillowFaxAndInkFiles) {
    if (python_.empty()) GTEST_SKIP() << "Pillow is not installed";
    const std::string fax = ScratchPath("pillow-fax.tif");
    const std::string marked = ScratchPath("pillow-fax-white.tif");
    const std::string inks = ScratchPath("pillow-cmyk.tif");
    Make(python_ + " -c \"import sys; from PIL import Image; Image.open(sys.argv[1]).convert('1')"
                   ".save(sys.argv[2], compression='tiff_ccitt')\" '%2' '%3'",
         fax);
    // Marked WhiteIsZero as fax programs write it, libtiff shows the picture
    // the right way round; the reader gives that picture for either mark.
    Make("cp '" + fax + "' '%3' && tiffset -s 262 0 '%3'", marked);
    Make(python_ + " -c \"import sys; from PIL import Image; Image.open(sys.argv[1]).convert('CMYK')"
                   ".save(sys.argv[2])\" '%1' '%3'",
         inks);
    const RgbPicture faxPeer = Peer(marked);
    for (const std::string& tif : {fax, marked}) {
        SCOPED_TRACE(tif);
        RgbPicture ours;
        ASSERT_EQ(Ours(tif, &ours), ERR_NONE);
        EXPECT_EQ(ours.width, faxPeer.width);
        EXPECT_TRUE(ours.rgb == faxPeer.rgb);
    }
    RgbPicture ours;
    ASSERT_EQ(Ours(inks, &ours), ERR_NONE);
    EXPECT_TRUE(ours.rgb == Peer(inks).rgb);
}

TEST_F(TiffInteropReadTest, RefusedFilesGiveTheirCodes) {
    struct Case {
        const char* name;
        const char* command;
        ErrorCode code;
    } cases[] = {
        {"separate", "ppm2tiff -c none '%1' '%3.in' && tiffcp -p separate '%3.in' '%3'", ERR_TIFF_MULTI_PLANE},
        {"zip", "ppm2tiff -c none '%1' '%3.in' && tiffcp -c zip '%3.in' '%3'", ERR_TIFF_COMPRESSION},
        {"jpeg", "ppm2tiff -c none '%1' '%3.in' && tiffcp -c jpeg -r 16 '%3.in' '%3'", ERR_TIFF_COMPRESSION},
        {"g3", "pgmtopbm -threshold '%2' | pamtotiff -minisblack > '%3.in' && tiffcp -c g3 '%3.in' '%3'",
         ERR_TIFF_COMPRESSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tif = ScratchPath(std::string("refused-") + c.name + ".tif");
        Make(c.command, tif);
        RgbPicture ours;
        EXPECT_EQ(Ours(tif, &ours), c.code);
        EXPECT_EQ(ours.width, 0);
    }
}

}  // namespace
