// Data for the archive tests, made here: text from the repository, one of our
// own executables, a structured binary that compresses over many blocks, and
// random bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// An empty directory under the build directory.
std::string ScratchDirectory(const std::string& name);

std::vector<uint8_t> SampleText();
std::vector<uint8_t> OurExecutable();
std::vector<uint8_t> StructuredBinary(size_t size);
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);

}  // namespace testsupport
