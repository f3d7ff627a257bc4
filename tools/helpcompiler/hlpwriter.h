// Writes a WinHelp 3.1 file from a parsed help source: the internal file
// system (header, directory as a B+ tree), |SYSTEM, |FONT, |TOPIC (LZ77
// blocks), |CONTEXT and the keyword files |KWBTREE, |KWDATA and |KWMAP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/helpcompiler/helpsource.h"

// Fills *file with the help file. Returns false with *error when the source
// holds what the format cannot (a paragraph larger than a topic block).
bool WriteHelpFile(const HelpDocument& document, std::vector<uint8_t>* file, std::string* error);
