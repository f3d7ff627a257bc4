// What the tests of a format file share: a test that leaves the memory
// manager's table as it found it with quiet message boxes, and a table of
// damaged files, each read with the format's reader to its ErrorCode and no
// image.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/imagefixtures.h"
#include "thumbkp/formats/readimage.h"

namespace testsupport {

class FormatTest : public ManagedHandleTest {
protected:
    void SetUp() override {
        ManagedHandleTest::SetUp();
        previous_ = SetMessageBoxHandler(QuietMessageBox);
    }
    void TearDown() override {
        SetMessageBoxHandler(previous_);
        ManagedHandleTest::TearDown();
    }

private:
    MessageBoxHandler previous_ = nullptr;
};

struct DamageCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;  // applied to a copy of the good file
    ErrorCode code;
};

// Writes each damaged copy of `good` to the scratch file `name` and expects
// the reader to answer its code and leave no image.
inline void ExpectDamageCodes(ImageReader reader, const std::vector<uint8_t>& good, const std::string& name,
                              const std::vector<DamageCase>& cases) {
    const std::string path = ScratchPath(name);
    for (const DamageCase& c : cases) {
        std::vector<uint8_t> damaged = good;
        c.damage(damaged);
        WriteFileBytes(path, damaged);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(reader(nullptr, path.c_str(), &read), c.code) << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
}

}  // namespace testsupport
