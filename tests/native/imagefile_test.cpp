// The shared file plumbing and the work buffer under it: a work buffer is
// locked for its life and released on every path; the piece reader's exact
// reads fail at the end of the file with the cause of a short read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/testhooks.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/imagefile.h"

namespace {

class WorkBufferTest : public ManagedHandleTest {};
class PieceReaderTest : public ManagedHandleTest {};

TEST_F(WorkBufferTest, LockedForItsLifeAndReleasedOnEveryPath) {
    const int before = MemHandlesInUse();
    HGLOBAL detached = nullptr;
    {
        WorkBuffer buffer;
        EXPECT_FALSE(buffer);
        ASSERT_EQ(buffer.Allocate(64), ERR_NONE);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer.size(), 64u);
        EXPECT_EQ(std::vector<BYTE>(buffer.data(), buffer.data() + 64), std::vector<BYTE>(64, 0));
        EXPECT_EQ(MemHandlesInUse(), before + 1);
        // A second allocation releases the first block.
        ASSERT_EQ(buffer.Allocate(32), ERR_NONE);
        EXPECT_EQ(MemHandlesInUse(), before + 1);
        buffer.data()[0] = 0x5A;
        detached = buffer.Detach();
        EXPECT_FALSE(buffer);
        EXPECT_EQ(buffer.size(), 0u);

        WorkBuffer dropped;
        ASSERT_EQ(dropped.Allocate(16), ERR_NONE);
    }
    // The detached block stays, unlocked and with its contents; the other went with its buffer.
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(MemLockCount(detached), 0);
    EXPECT_EQ(MemHandlesInUse(), before + 1);
    {
        MemLockGuard lock(detached);
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock.as<BYTE>()[0], 0x5A);
    }
    MemFree(detached);

    HeapFailAfter(0);
    WorkBuffer refused;
    EXPECT_EQ(refused.Allocate(64), ERR_OUT_OF_MEMORY);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.data(), nullptr);
    EXPECT_EQ(MemHandlesInUse(), before);
}

// A file of one piece and a little more, byte i holding i % 251.
std::string WritePatternFile(const char* name, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = (uint8_t)(i % 251);
    const std::string path = ScratchPath(name);
    WriteFileBytes(path, bytes);
    return path;
}

TEST_F(PieceReaderTest, ExactReadsAcrossPiecesAndFailAtTheEnd) {
    const size_t length = FILE_PIECE_BYTES + 100;
    const std::string path = WritePatternFile("pieces.bin", length);
    InputFile file;
    PieceReader reader(file, nullptr);
    ASSERT_EQ(reader.Open(path.c_str()), ERR_NONE);
    EXPECT_EQ(reader.Length(), length);

    std::vector<BYTE> head(FILE_PIECE_BYTES - 20);
    ASSERT_EQ(reader.ReadExact(head.data(), head.size()), ERR_NONE);
    EXPECT_EQ(head.back(), (BYTE)((head.size() - 1) % 251));
    // A field that straddles the end of the first piece.
    BYTE straddling[60];
    ASSERT_EQ(reader.ReadExact(straddling, sizeof straddling), ERR_NONE);
    for (size_t i = 0; i < sizeof straddling; ++i)
        ASSERT_EQ(straddling[i], (BYTE)((head.size() + i) % 251)) << i;
    EXPECT_EQ(reader.Position(), head.size() + sizeof straddling);
    BYTE value = 0;
    for (size_t at = reader.Position(); at < length; ++at) {
        ASSERT_EQ(reader.NextExact(&value), ERR_NONE);
        ASSERT_EQ(value, (BYTE)(at % 251));
    }
    // The end of the file: every exact read fails, and nothing else went wrong.
    EXPECT_EQ(reader.NextExact(&value), ERR_READ_FILE);
    EXPECT_EQ(reader.ReadExact(straddling, 1), ERR_READ_FILE);
    EXPECT_EQ(reader.Status(), ERR_NONE);
    EXPECT_TRUE(reader.AtEnd());

    // A read that asks for more than is left fails too.
    InputFile again;
    PieceReader shortReader(again, nullptr);
    ASSERT_EQ(shortReader.Open(path.c_str()), ERR_NONE);
    std::vector<BYTE> all(length + 1);
    EXPECT_EQ(shortReader.ReadExact(all.data(), all.size()), ERR_READ_FILE);
}

TEST_F(PieceReaderTest, AShortReadAfterAnAbortSaysAborted) {
    const std::string path = WritePatternFile("aborted.bin", 3 * FILE_PIECE_BYTES);
    ProgressRecorder progress;
    progress.AbortAfter(1);
    InputFile file;
    PieceReader reader(file, progress.window());
    ASSERT_EQ(reader.Open(path.c_str()), ERR_NONE);
    std::vector<BYTE> all(3 * FILE_PIECE_BYTES);
    EXPECT_EQ(reader.ReadExact(all.data(), all.size()), ERR_ABORTED);
    EXPECT_EQ(reader.ShortReadError(), ERR_ABORTED);
}

TEST_F(PieceReaderTest, OpenTakesTheBufferBeforeTheFile) {
    const std::string missing = ScratchPath("no such file.bin");
    {
        HeapFailAfter(0);
        InputFile file;
        PieceReader reader(file, nullptr);
        EXPECT_EQ(reader.Open(missing.c_str()), ERR_OUT_OF_MEMORY);
        HeapClearLimits();
    }
    InputFile file;
    PieceReader reader(file, nullptr);
    EXPECT_EQ(reader.Open(missing.c_str()), ERR_OPEN_FILE);
    EXPECT_FALSE(file.IsOpen());
}

}  // namespace
