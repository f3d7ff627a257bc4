// Median cut over the distinct 15-bit colours. Every palette entry is the
// plain mean of its box, each distinct colour counting once whatever its
// pixel count; pixel counts only decide where a box is split.
#include "thumbkp/imaging/quantize.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/imaging/imagerows.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"

using namespace imaging;

namespace {

// Picks a palette suited to one image and redraws the image with it. QuantizeImage runs the phases
// in a fixed order: BuildHistogram counts the pixels per 15-bit key, BuildColorMap turns the
// non-zero counters into a list and a palette, and ReduceColorDepth maps the pixels onto that
// palette. MedianCut splits the list recursively and AverageBox writes the entry of each finished
// box. An abort comes back as 1 through every level of the recursion and ends in a null image. The
// status text handler is the one piece of state that outlives a call.
StatusTextHandler statusTextHandler = nullptr;

void ShowStatusText(const char* text) {
    if (statusTextHandler) statusTextHandler(text);
}

// One distinct colour: its pixel count (saturated at 65535) and its key.
struct ColorCount {
    WORD count;
    WORD key;
};

// The key holds red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, so 0x7C00 is full red.
inline int Red5(WORD key) { return (key >> 10) & 31; }
inline int Green5(WORD key) { return (key >> 5) & 31; }
inline int Blue5(WORD key) { return key & 31; }
// Repeats the top three bits in the low ones so that the ends of the range stay exact: 31 becomes
// 248 | 7 = 255, 0 stays 0, and 16 becomes 128 | 4 = 132.
inline int Expand5(int v) { return (v << 3) | (v >> 2); }

// Pumps the queue when there is a progress window; true on WMU_ABORT.
bool Aborted(HWND progressWindow) { return progressWindow && PumpMessages() == ERR_ABORTED; }

void Report(HWND progressWindow, WPARAM percent) {
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, percent, 0);
}

int MedianCut(HWND progressWindow, ColorCount* run, int count, int first, int entries, RGBQUAD* palette);

// A box of one palette entry: the unweighted mean of its colours.
int AverageBox(HWND progressWindow, const ColorCount* run, int count, int index, RGBQUAD* palette) {
    Report(progressWindow, ProgressPercent(index + 1, 256));
    if (Aborted(progressWindow)) return 1;
    DWORD red = 0, green = 0, blue = 0;
    for (int i = 0; i < count; ++i) {
        red += Expand5(Red5(run[i].key));
        green += Expand5(Green5(run[i].key));
        blue += Expand5(Blue5(run[i].key));
    }
    // RGBQUAD stores blue first. The division truncates.
    palette[index] = {BYTE(blue / count), BYTE(green / count), BYTE(red / count), 0};
    return 0;
}

// Fills palette[first] to palette[first + entries - 1] from the run, which it reorders in place.
// Requires count >= entries >= 1, and each split below keeps that true for both parts.
int MedianCut(HWND progressWindow, ColorCount* run, int count, int first, int entries, RGBQUAD* palette) {
    if (entries == 1) return AverageBox(progressWindow, run, count, first, palette);
    // With as many colours as entries, each colour becomes a box of its own and stays exact.
    if (count == entries) {
        for (int i = 0; i < count; ++i)
            if (AverageBox(progressWindow, run + i, 1, first + i, palette)) return 1;
        return 0;
    }

    // The axis of the widest range; red wins ties, then green.
    int minimum[3] = {31, 31, 31}, maximum[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const int components[3] = {Red5(run[i].key), Green5(run[i].key), Blue5(run[i].key)};
        for (int c = 0; c < 3; ++c) {
            minimum[c] = std::min(minimum[c], components[c]);
            maximum[c] = std::max(maximum[c], components[c]);
        }
    }
    int axis = 0;
    if (maximum[1] - minimum[1] > maximum[0] - minimum[0]) axis = 1;
    if (maximum[2] - minimum[2] > maximum[axis] - minimum[axis]) axis = 2;
    // Sort by the axis, then the next two components in the order red, green, blue, red.
    auto sortKey = [axis](WORD key) {
        const int components[3] = {Red5(key), Green5(key), Blue5(key)};
        // All 15 bits take part, so two distinct colours never compare equal and the result does
        // not depend on std::sort being unstable. For axis 1 the order is green, blue, red.
        return (components[axis] << 10) | (components[(axis + 1) % 3] << 5) | components[(axis + 2) % 3];
    };
    std::sort(run, run + count, [&](const ColorCount& a, const ColorCount& b) { return sortKey(a.key) < sortKey(b.key); });

    // Grow a part from each end, each to at least half the entries, then a
    // further eighth of the gap each, then let the lighter part take the
    // next colour until they meet.
    const int half = entries / 2;
    // Here count > entries >= 2 * half, so the two ends cannot cross while each takes its half
    // colours.
    int leftEnd = 0, rightStart = count - 1;
    DWORD leftSum = run[0].count, rightSum = run[count - 1].count;
    while (leftEnd + 1 < half) leftSum += run[++leftEnd].count;
    while (count - rightStart < half) rightSum += run[--rightStart].count;
    // With 100 colours and 8 entries, the ends stand at 3 and 96 and the gap is 93 / 8 = 11. They
    // move to 14 and 85, which leaves the 70 colours between them to be shared out by weight.
    const int gap = (rightStart - leftEnd) / 8;
    for (int i = 0; i < gap; ++i) leftSum += run[++leftEnd].count;
    for (int i = 0; i < gap; ++i) rightSum += run[--rightStart].count;
    while (leftEnd < rightStart) {
        // On equal sums the right part grows.
        if (leftSum < rightSum)
            leftSum += run[++leftEnd].count;
        else
            rightSum += run[--rightStart].count;
    }
    const int meeting = leftEnd;  // counted in both sums

    int leftColors, leftEntries;
    // The heavier part keeps the meeting colour and, when entries is odd, the extra entry: of 5
    // entries it gets 3 and the lighter part 2. Equal sums count as right heavier.
    if (rightSum >= leftSum) {
        leftColors = meeting;
        leftEntries = half;
    } else {
        leftColors = meeting + 1;
        leftEntries = entries - half;
    }
    // One dominant colour at an end can leave the other part with everything. Pixel counts 100, 1,
    // 1 with 2 entries meet at index 0 with sums 100 and 102, giving leftColors 0. An empty part
    // would recurse with no colours, so one colour is moved over.
    if (leftColors == 0) leftColors = 1;
    if (leftColors == count) leftColors = count - 1;
    // The entries are then shifted so that neither part has more entries than colours. With 9
    // colours, 8 entries and leftColors 3, the left share drops from 4 to 3 and the right gets 5
    // entries for its 6 colours.
    const int rightColors = count - leftColors;
    while (leftEntries > leftColors) --leftEntries;
    while (entries - leftEntries > rightColors) ++leftEntries;

    // The left part goes first, so palette entries are written in rising order and the reported
    // progress only climbs.
    if (MedianCut(progressWindow, run, leftColors, first, leftEntries, palette)) return 1;
    return MedianCut(progressWindow, run + leftColors, rightColors, first + leftEntries, entries - leftEntries, palette);
}

}  // namespace

// A null handler turns the texts off; the returned one lets a caller put the earlier handler back.
StatusTextHandler SetStatusTextHandler(StatusTextHandler handler) {
    StatusTextHandler previous = statusTextHandler;
    statusTextHandler = handler;
    return previous;
}

// Adds to the counters without clearing them, so the caller must supply them zeroed. After an
// abort they cover only part of the rows.
int BuildHistogram(HWND progressWindow, ImageHandle image, WORD* histogram) {
    Report(progressWindow, 0);
    if (!image || !histogram) return 1;
    MemLockGuard lock(image);
    BYTE* block = lock.as<BYTE>();
    if (!block || !IsUsableImage(image, block)) return 1;
    const BITMAPINFOHEADER* header = ImageHeader(block);
    if (header->biBitCount != 8 && header->biBitCount != 24) return 1;
    const DWORD width = DWORD(header->biWidth), height = DWORD(header->biHeight);
    const DWORD bits = header->biBitCount;
    const DWORD stride = DWORD(RowStride64(width, bits));
    // Each table colour is converted once rather than once per pixel. Indices from biClrUsed
    // upward keep key 0 and count as black.
    WORD keys[256] = {};
    if (bits == 8) {
        const RGBQUAD* table = ImageColors(block);
        for (DWORD i = 0; i < header->biClrUsed; ++i)
            keys[i] = WORD(ColorKey15(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue));
    }
    const BYTE* rows = ImageBits(block);
    for (DWORD r = 0; r < height; ++r) {
        Report(progressWindow, ProgressPercent(r + 1, height));
        if (Aborted(progressWindow)) return 1;
        const BYTE* row = rows + uint64_t(r) * stride;
        for (DWORD x = 0; x < width; ++x) {
            // 24-bit pixels are stored blue, green, red, so red is at offset 2.
            const DWORD key = bits == 8 ? keys[row[x]] : ColorKey15(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            // Without the stop at 65535, a colour with 65536 pixels would wrap to 0 and
            // BuildColorMap would take it as absent.
            if (histogram[key] != 0xFFFF) ++histogram[key];
        }
    }
    return 0;
}

int BuildColorMap(HWND progressWindow, const WORD* histogram, int colors, RGBQUAD* palette) {
    Report(progressWindow, 0);
    if (!histogram || !palette || colors < 1 || colors > 256) return 1;
    WorkBuffer listBuffer;
    if (listBuffer.Allocate(COLOR_KEY_COUNT * sizeof(ColorCount)) != ERR_NONE) return 1;
    ColorCount* list = listBuffer.as<ColorCount>();
    int distinct = 0;
    for (DWORD key = 0; key < COLOR_KEY_COUNT; ++key)
        if (histogram[key] != 0) list[distinct++] = {histogram[key], WORD(key)};

    // No cut is needed when every colour fits; the unused entries up to `colors` become white.
    // Past this branch distinct > colors, which is what MedianCut requires.
    if (distinct <= colors) {
        for (int j = 0; j < distinct; ++j) {
            const WORD key = list[j].key;
            palette[j] = {BYTE(Expand5(Blue5(key))), BYTE(Expand5(Green5(key))), BYTE(Expand5(Red5(key))), 0};
        }
        for (int j = distinct; j < colors; ++j) palette[j] = {255, 255, 255, 0};
        Report(progressWindow, 100);
        return 0;
    }
    return MedianCut(progressWindow, list, distinct, 0, colors, palette);
}

ImageHandle QuantizeImage(HWND progressWindow, ImageHandle image, int colors, int targetBits) {
    if (!image || (targetBits != 4 && targetBits != 8) || colors < 1 || colors > (1 << targetBits)) return nullptr;
    {
        // This lock covers only the checks and is dropped at the end of the block; the phases lock
        // the image themselves.
        MemLockGuard check(image);
        if (!check || !IsUsableImage(image, check.get())) return nullptr;
        const BITMAPINFOHEADER* header = ImageHeader(check.get());
        if ((header->biBitCount != 8 && header->biBitCount != 24) || header->biWidth < 3 || header->biHeight < 3)
            return nullptr;
    }

    WorkBuffer histogram;
    if (histogram.Allocate(COLOR_KEY_COUNT * sizeof(WORD)) != ERR_NONE) return nullptr;
    ShowStatusText("Building Histogram");
    if (BuildHistogram(progressWindow, image, histogram.as<WORD>())) return nullptr;

    WorkBuffer paletteBuffer;
    // Room for 256 entries even for a 4-bit target, where ReduceColorDepth reads just the first
    // 16.
    if (paletteBuffer.Allocate(256 * sizeof(RGBQUAD)) != ERR_NONE) return nullptr;
    RGBQUAD* palette = paletteBuffer.as<RGBQUAD>();
    ShowStatusText("Building Color Map");
    if (BuildColorMap(progressWindow, histogram.as<WORD>(), colors, palette)) return nullptr;
    // The counters are no longer needed, so their memory is given back before ReduceColorDepth
    // allocates its own buffers.
    histogram.Release();

    ShowStatusText("Decreasing Color Depth");
    HGLOBAL result = nullptr;
    // Because a palette is passed, colours are matched by nearest-colour search even for 4 bits,
    // and no lookup file is needed. On failure `result` stays null, so there is nothing to free.
    if (ReduceColorDepth(progressWindow, image, &result, targetBits, palette, DITHER_ERROR_DIFFUSION, nullptr) !=
        ERR_NONE)
        return nullptr;
    return result;
}
