// JPEG files as the writer tests see them: the segments from SOI to SOS, the
// entropy-coded data behind them, and that data decoded back into quantised
// blocks with the typical Huffman tables, a bit at a time, so that every
// code, ZRL, EOB, stuffed byte and the padding of the last byte is checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "thumbkp/codecs/jpeg/jpegencheaders.h"

namespace testsupport {

struct JpegSegment {
    uint8_t marker;
    std::vector<uint8_t> body;  // after the length
};

struct JpegLayout {
    bool ok = false;
    std::string problem;
    std::vector<JpegSegment> segments;  // APP0 .. SOS, in file order
    std::vector<uint8_t> data;          // the entropy-coded bytes, as stuffed
    size_t trailing = 0;                // bytes after EOI

    std::vector<uint8_t> Markers() const {
        std::vector<uint8_t> markers;
        for (const JpegSegment& segment : segments) markers.push_back(segment.marker);
        return markers;
    }
    const JpegSegment* Find(uint8_t marker, size_t nth = 0) const {
        for (const JpegSegment& segment : segments)
            if (segment.marker == marker && nth-- == 0) return &segment;
        return nullptr;
    }
};

// SOI, then segments with lengths up to SOS, then data up to the first marker,
// which must be EOI.
inline JpegLayout ParseJpegLayout(const std::vector<uint8_t>& file) {
    JpegLayout layout;
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) {
        layout.problem = "no SOI";
        return layout;
    }
    size_t at = 2;
    for (;;) {
        if (at + 4 > file.size() || file[at] != 0xFF) {
            layout.problem = "a segment is cut or does not start with 0xFF at " + std::to_string(at);
            return layout;
        }
        const uint8_t marker = file[at + 1];
        const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        if (length < 2 || at + 2 + length > file.size()) {
            layout.problem = "a segment runs past the end";
            return layout;
        }
        layout.segments.push_back({marker, std::vector<uint8_t>(file.begin() + at + 4, file.begin() + at + 2 + length)});
        at += 2 + length;
        if (marker == 0xDA) break;
    }
    for (; at < file.size(); ++at) {
        if (file[at] != 0xFF) {
            layout.data.push_back(file[at]);
            continue;
        }
        if (at + 1 >= file.size()) break;
        if (file[at + 1] == 0x00) {
            layout.data.push_back(0xFF);
            layout.data.push_back(0x00);
            ++at;
            continue;
        }
        if (file[at + 1] != 0xD9) {
            layout.problem = "a marker other than EOI inside the data";
            return layout;
        }
        layout.trailing = file.size() - at - 2;
        layout.ok = true;
        return layout;
    }
    layout.problem = "no EOI";
    return layout;
}

// The entropy-coded data decoded into blocks of zig-zag coefficients with
// absolute DC values, in file order.
class JpegBlockDecoder {
public:
    explicit JpegBlockDecoder(const std::vector<uint8_t>& stuffed) {
        for (size_t i = 0; i < stuffed.size(); ++i) {
            bytes_.push_back(stuffed[i]);
            if (stuffed[i] == 0xFF) {
                if (i + 1 >= stuffed.size() || stuffed[i + 1] != 0x00) problem_ = "0xFF without a stuffed 0x00";
                ++i;
            }
        }
    }

    // Decodes one block with the tables of `table` (0 luminance, 1
    // chrominance); false at a bad code.
    bool Block(int table, int16_t* lastDc, std::vector<int>* zigzag) {
        zigzag->assign(64, 0);
        int size = 0;
        if (!Symbol(jpeg::StandardDcTable(table), &size) || size > 11) return Fail("bad DC code");
        int difference = 0;
        if (!Receive(size, &difference)) return Fail("cut DC bits");
        *lastDc = int16_t(*lastDc + difference);
        (*zigzag)[0] = *lastDc;
        for (int k = 1; k < 64;) {
            int symbol = 0;
            if (!Symbol(jpeg::StandardAcTable(table), &symbol)) return Fail("bad AC code");
            const int run = symbol >> 4, bits = symbol & 15;
            if (bits == 0) {
                if (run == 15) {
                    k += 16;
                    ++zeroRuns;
                    continue;
                }
                if (run != 0) return Fail("an AC symbol of size 0 that is neither EOB nor ZRL");
                ++endsOfBlock;
                break;
            }
            k += run;
            if (k > 63) return Fail("a run past the block");
            if (!Receive(bits, &(*zigzag)[k])) return Fail("cut AC bits");
            ++k;
        }
        return true;
    }

    // True when what is left is fewer than 8 bits, all ones.
    bool OnlyPaddingLeft() const {
        const size_t left = bytes_.size() * 8 - position_;
        if (left >= 8) return false;
        for (size_t bit = position_; bit < bytes_.size() * 8; ++bit)
            if (!Bit(bit)) return false;
        return true;
    }
    const std::string& problem() const { return problem_; }

    int zeroRuns = 0;
    int endsOfBlock = 0;

private:
    bool Fail(const char* why) {
        if (problem_.empty()) problem_ = why;
        return false;
    }
    int Bit(size_t at) const { return (bytes_[at / 8] >> (7 - at % 8)) & 1; }
    bool Next(int* bit) {
        if (position_ >= bytes_.size() * 8) return false;
        *bit = Bit(position_++);
        return true;
    }
    // The canonical codes of a DHT table, walked length by length.
    bool Symbol(const jpeg::HuffmanSpec& spec, int* symbol) {
        int code = 0, first = 0;
        size_t index = 0;
        for (int length = 1; length <= 16; ++length) {
            int bit = 0;
            if (!Next(&bit)) return false;
            code = code << 1 | bit;
            const int count = spec.bits[length - 1];
            if (code - first < count) {
                *symbol = spec.values[index + size_t(code - first)];
                return true;
            }
            index += size_t(count);
            first = (first + count) << 1;
        }
        return false;
    }
    bool Receive(int bits, int* value) {
        int raw = 0;
        for (int i = 0; i < bits; ++i) {
            int bit = 0;
            if (!Next(&bit)) return false;
            raw = raw << 1 | bit;
        }
        *value = bits && raw < (1 << (bits - 1)) ? raw - (1 << bits) + 1 : raw;
        return true;
    }

    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    std::string problem_;
};

// Every block of a file written by the encoder, in file order: per MCU one
// grey block, or four Y blocks, Cb and Cr.
inline bool DecodeJpegBlocks(const JpegLayout& layout, int width, int height, bool colour,
                             std::vector<std::vector<int>>* blocks, std::string* problem) {
    JpegBlockDecoder decoder(layout.data);
    const int side = colour ? 16 : 8;
    const int mcus = ((width + side - 1) / side) * ((height + side - 1) / side);
    int16_t lastDc[3] = {0, 0, 0};
    std::vector<int> block;
    for (int mcu = 0; mcu < mcus; ++mcu) {
        for (int index = 0; index < (colour ? 6 : 1); ++index) {
            const int component = index < 4 ? 0 : index - 3;
            if (!decoder.Block(component ? 1 : 0, &lastDc[component], &block)) {
                *problem = decoder.problem() + " in MCU " + std::to_string(mcu);
                return false;
            }
            blocks->push_back(block);
        }
    }
    if (!decoder.problem().empty()) {
        *problem = decoder.problem();
        return false;
    }
    if (!decoder.OnlyPaddingLeft()) {
        *problem = "the data does not end in fewer than 8 one bits";
        return false;
    }
    return true;
}

}  // namespace testsupport
