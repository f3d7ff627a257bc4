// Decoding a file with a peer program for the interoperability tests: a
// command line whose %1 is the file and %2 the PPM to write, run through the
// shell, and the PPM it wrote read back.
#pragma once

#include <string>

#include "support/imagefixtures.h"

namespace testsupport {

// `text` with every %1 replaced by `first` and every %2 by `second`.
inline std::string Substitute(std::string text, const std::string& first, const std::string& second) {
    for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, first);
    for (size_t at; (at = text.find("%2")) != std::string::npos;) text.replace(at, 2, second);
    return text;
}

// Runs `command` on `file`, writing `file`.`tool`.ppm, and reads that PPM.
// False when the command fails or writes no readable PPM.
inline bool DecodeWithPeer(const std::string& tool, const std::string& command, const std::string& file,
                           RgbPicture* picture) {
    const std::string ppm = file + "." + tool + ".ppm";
    if (RunCommand(Substitute(command, file, ppm)) != 0) return false;
    return ReadPnm(ppm, picture);
}

}  // namespace testsupport
