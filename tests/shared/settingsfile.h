// A settings file of the test's own for the settings tests of both builds:
// thumbkp.ini in a fresh directory named for the test, made the settings
// path for the test and removed with its directory at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "thumbkp/base/settings.h"

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::UnitTest* run = ::testing::UnitTest::GetInstance();
        directory_ = std::filesystem::temp_directory_path() /
                     ("thumbkp-settings-" + std::to_string(run->random_seed()) + "-" +
                      run->current_test_info()->test_suite_name() + "-" + run->current_test_info()->name());
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        path_ = (directory_ / "thumbkp.ini").string();
        SetSettingsPath(path_.c_str());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    // Replaces the file's bytes.
    void WriteFile(const std::string& contents) {
        std::ofstream file(path_, std::ios::binary);
        file << contents;
    }
    // The file's bytes.
    std::string ReadFile() {
        std::ifstream file(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::filesystem::path directory_;
    std::string path_;
};
