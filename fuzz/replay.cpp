// Replays the seed corpus and every input that ever failed through the
// harness functions, without libFuzzer: fuzz_replay FUZZ_DIR. Each harness
// aborts on a fault, so a clean exit means every input passed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/harness.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_replay FUZZ_DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    size_t inputs = 0;
    for (size_t index = 0; index < FuzzHarnessCount(); ++index) {
        const FuzzHarness& harness = FuzzHarnessAt(index);
        std::vector<std::filesystem::path> files;
        for (const char* folder : {"corpus", "regressions"}) {
            const std::filesystem::path directory = root / folder / harness.name;
            std::error_code error;
            if (!std::filesystem::is_directory(directory, error)) continue;
            for (const auto& entry : std::filesystem::directory_iterator(directory))
                if (entry.is_regular_file()) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::fprintf(stderr, "%s: %s\n", harness.name, file.string().c_str());
            harness.run(data.data(), data.size());
            ++inputs;
        }
    }
    std::printf("fuzz_replay: %zu inputs of %zu harnesses passed\n", inputs, FuzzHarnessCount());
    return inputs > 0 ? 0 : 1;
}
