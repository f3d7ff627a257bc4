// Album paths for the path comparison tests of both builds: every name of up
// to three characters from an alphabet of letters in both cases, the
// characters the case-blind collating comparison treats apart (hyphen,
// apostrophe, space, DEL) and the Windows-1252 letters that collate like
// two (sharp s, ae), each under one folder.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> PathPairNames() {
    const char alphabet[] = {'a', 'B', 'e', 's', '-', '\'', ' ', '\x7f', '\xdf', '\xe6'};
    std::vector<std::string> names{""};
    for (size_t begin = 0, length = 1; length <= 3; ++length) {
        const size_t end = names.size();
        for (size_t i = begin; i < end; ++i)
            for (char c : alphabet) names.push_back(names[i] + c);
        begin = end;
    }
    for (std::string& name : names) name = "z:\\pictures\\" + name + ".bmp";
    return names;
}
