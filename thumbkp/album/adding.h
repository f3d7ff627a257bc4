// Adding image files to the album, by a list of selected files or by scanning
// directories, and the two loops that keep an album in step with its files
// (Remove Orphans, Update Thumbnails). Busy mode, dialogs and settings are the
// caller's; these loops read, add, report and stop on WMU_ABORT.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

struct AlbumTask {
    HWND progressWindow = nullptr;  // the status bar (SBM_PROGRESS, WMU_ABORT in its pump)
    HWND owner = nullptr;           // owner of the disk prompts
    bool showAllErrors = false;     // [GeneralSetup] ErrorsWhenLoading: show read and add errors
    void (*setOperationText)(const char* text) = nullptr;
    // Names a file that is left out whatever showAllErrors says: one whose
    // path the album cannot hold.
    void (*reportSkipped)(const char* path, const char* reason) = nullptr;
    // The decoding threads of a scan ([Album] ScanThreads: 0 one per core).
    // With 1 the scan reads each file itself; with more, the files of a
    // directory are read and thumbnailed on that many threads while the
    // album is still filled in scan order by the caller's thread.
    int scanThreads = 1;
    // Results.
    bool aborted = false;  // ESC or out of memory stopped the work
    DWORD found = 0;       // images added (or entries removed / updated)
};

// Whether the album holds the file already: an entry with the same path and
// the same disk ID as the file's disk.
bool IsFileInAlbum(const char* filePath);

// Adds the files in the order given: duplicates and unknown types are skipped
// silently, read and add errors are shown only with showAllErrors, ESC and out
// of memory stop the whole add (what was added stays). 0, 100 or 102.
ErrorCode AddSelectedFiles(AlbumTask& task, const char* const* filePaths, DWORD count);

// The search pattern of a filter index (2 "*.bmp" ... 22 "*.wpg", 23 "*.png", else "*.*").
const char* ScanPattern(int filterIndex);

// Scans `directory` (and every plain sub-directory when asked) for files
// matching `pattern`, adding each new image of a known type.
void ScanDirectory(AlbumTask& task, const char* directory, int depth, const char* pattern, bool subDirectories);
// Reads one file of a scan and adds it when it is new.
void ProcessFile(AlbumTask& task, const char* directory, const char* name);

// Deletes the entries whose files cannot be opened; current becomes 1 (0 when
// empty). Stops on WMU_ABORT or when the disk prompt is cancelled.
void RemoveOrphans(AlbumTask& task);
// Re-reads the images whose files' modification time differs from the entry's
// file date and refreshes their thumbnails and fields. ESC and out of memory
// stop it (aborted; what was updated stays); an entry that cannot be
// refreshed is left as it was and not counted.
void UpdateThumbnails(AlbumTask& task);
