// A fixture for the tests of the native global heap: every test starts with
// the test controls cleared and must leave as many blocks and bytes live as
// it found.
#pragma once

#include <gtest/gtest.h>

#include "platform/posix/testhooks.h"

namespace testsupport {

class HeapBaseline : public ::testing::Test {
protected:
    void SetUp() override {
        HeapClearLimits();
        blocksBefore_ = HeapLiveBlocks();
        bytesBefore_ = HeapLiveBytes();
    }
    void TearDown() override {
        HeapClearLimits();
        EXPECT_EQ(HeapLiveBlocks(), blocksBefore_) << "a test leaked a block";
        EXPECT_EQ(HeapLiveBytes(), bytesBefore_);
    }
    size_t blocksBefore_ = 0;
    uint64_t bytesBefore_ = 0;
};

}  // namespace testsupport
