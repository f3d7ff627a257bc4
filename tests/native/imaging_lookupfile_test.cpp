// Reading the colour lookup file into a table: what a missing, a complete and
// a short file give, and the check that only opens it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "thumbkp/imaging/palettes.h"

namespace {

struct LookupFileCase {
    const char* name;
    long fileSize;  // -1: no file
    bool withTable;
    ErrorCode expected;
};

// Byte i of a test file is (i * 7) mod 16, never the filler 0xAA.
BYTE FileByte(size_t i) { return BYTE((i * 7) % 16); }

TEST(LookupFile, ReadsWhatTheFileHolds) {
    const LookupFileCase cases[] = {
        {"missing file", -1, true, ERR_DATA_FILE},
        {"missing file, only opened", -1, false, ERR_DATA_FILE},
        {"complete file", (long)COLOR_KEY_COUNT, true, ERR_NONE},
        {"longer file", (long)COLOR_KEY_COUNT + 100, true, ERR_NONE},
        {"short file", 1000, true, ERR_READ_FILE},
        {"empty file", 0, true, ERR_READ_FILE},
        {"short file, only opened", 1000, false, ERR_NONE},
    };
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "imaging-lookupfile-test.dat";
    for (const LookupFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.fileSize >= 0) {
            std::ofstream out(path, std::ios::binary);
            for (long i = 0; i < c.fileSize; ++i) out.put(char(FileByte(size_t(i))));
        }
        std::vector<BYTE> table(COLOR_KEY_COUNT, 0xAA);
        EXPECT_EQ(ReadColorLookupTable(path.string().c_str(), c.withTable ? table.data() : nullptr), c.expected);
        if (!c.withTable || c.fileSize < 0) {
            EXPECT_EQ(table, std::vector<BYTE>(COLOR_KEY_COUNT, 0xAA));  // untouched
            continue;
        }
        // What the file holds, then zero (black) where it ended early.
        for (size_t i = 0; i < COLOR_KEY_COUNT; ++i) {
            const BYTE wanted = i < size_t(c.fileSize) ? FileByte(i) : 0;
            if (table[i] != wanted) {
                ADD_FAILURE() << "byte " << i << " is " << int(table[i]) << ", not " << int(wanted);
                break;
            }
        }
    }
    std::filesystem::remove(path);
}

}  // namespace
