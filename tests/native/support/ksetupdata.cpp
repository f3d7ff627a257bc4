/*
 * Supplies input for archive tests: an emptied scratch directory, real files read from the source
 * and build trees, and two generators whose bytes depend only on their arguments, so a failure can
 * be repeated.
 */
#include "support/ksetupdata.h"

#include <filesystem>

#include "support/lhafiles.h"

namespace testsupport {

std::string ScratchDirectory(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(THUMBKP_BINARY_DIR) / "scratch" / name;
    // With an error_code neither call throws; a failure is ignored and the path is returned all
    // the same.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directories(path, error);
    return path.string();
}

std::vector<uint8_t> SampleText() {
    std::vector<uint8_t> text;
    for (const char* file : {"/README.md", "/ksetup/expand.cpp", "/tools/cmp/lh5pack.cpp"}) {
        // A file that cannot be opened reads as empty and just shortens the text.
        const std::vector<uint8_t> part = ReadBytes(std::string(THUMBKP_SOURCE_DIR) + file);
        text.insert(text.end(), part.begin(), part.end());
    }
    return text;
}

std::vector<uint8_t> OurExecutable() { return ReadBytes(std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cmp"); }

// Records of a counter, a few slowly changing fields and some noise: long
// and short matches at all distances, and literals.
std::vector<uint8_t> StructuredBinary(size_t size) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    uint32_t state = 12345;
    for (uint32_t record = 0; bytes.size() < size; ++record) {
        state = state * 1103515245 + 12345;
        const uint8_t fields[12] = {(uint8_t)record,        (uint8_t)(record >> 8), (uint8_t)(record >> 16),
                                    0x4D,                   0x5A,                   (uint8_t)(record / 100),
                                    (uint8_t)(state >> 24), 0,                      (uint8_t)(record % 7),
                                    0xFF,                   (uint8_t)(state >> 16), 0x20};
        // Cuts each record to 1 to 12 bytes, so repeated fields do not recur at one fixed
        // distance.
        const size_t take = (state >> 8) % 12 + 1;
        bytes.insert(bytes.end(), fields, fields + take);
    }
    // The last record may overshoot by up to 11 bytes, which are dropped here.
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    // The xorshift steps map 0 to 0, so a seed of 0 yields nothing but zero bytes.
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = (uint8_t)state;
    }
    return bytes;
}

}  // namespace testsupport
