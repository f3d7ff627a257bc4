// The B+ trees of the help file: its directory, |CONTEXT and |KWBTREE.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/helpcompiler/hlpbytes.h"

namespace hlp {

struct TreeEntry {
    Bytes key;   // as it stands in index pages
    Bytes data;  // what follows the key in leaf pages
};

struct Tree {
    Bytes bytes;                      // header and pages
    std::vector<uint32_t> leafFirst;  // number of the first entry of each leaf page
};

// Packs the entries, in their order, into leaf pages of `pageSize` bytes
// and index pages above them; returns the tree's header and pages.
Tree BuildTree(const std::vector<TreeEntry>& entries, uint16_t pageSize, uint16_t flags, const char* structure);

}  // namespace hlp
