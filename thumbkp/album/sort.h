// Sorting the album in place by one of ten keys (the values of [Album] SortBy).
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

enum : int {
    SORT_BY_WIDTH = 200,
    SORT_BY_HEIGHT = 201,
    SORT_BY_BITS = 202,
    SORT_BY_SIZE = 203,        // unpacked size
    SORT_BY_NAME = 204,        // file-name part of the path
    SORT_BY_EXTENSION = 205,   // the path from its last "."
    SORT_BY_LOCATION = 206,    // the path up to and including its last "\"
    SORT_BY_DISK = 207,
    SORT_BY_DATE = 208,
    SORT_BY_FILE_SIZE = 209,
};
enum : int {
    SORT_ASCENDING = 100,
    SORT_DESCENDING = 101,
};

// A selection sort over the whole album: among equal keys the earliest entry
// is taken first. Its choices are made with a tournament tree, so the swaps
// and the resulting order are the scan's at log2(count) comparisons each. Text keys compare ignoring case (lstrcmpi). 101 for an
// unknown key; 102 when a swap finds no memory (the album stays consistent).
ErrorCode SortAlbum(int key, bool descending);
