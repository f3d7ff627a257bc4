// After the last test the memory manager frees its table and whatever is
// still registered, so that a leak checker sees only real leaks.
#include <gtest/gtest.h>

#include "thumbkp/base/memory.h"

namespace {

class MemoryManagerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { MemShutdown(0); }
};

const ::testing::Environment* const memoryManagerEnvironment =
    ::testing::AddGlobalTestEnvironment(new MemoryManagerEnvironment);

}  // namespace
