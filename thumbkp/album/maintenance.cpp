/*
 * Two passes over the open album: one deletes entries whose file is gone, the other reads again
 * the images whose file date has changed. Both walk theAlbum by index, check an entry's disk
 * before looking at its file, and add to task.found for each entry they change. task.aborted is
 * set when progress reporting or a read says to stop, or when memory runs out. A failed entry read
 * or disk check also ends a pass, but leaves aborted false.
 */
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/album/albumread.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/regularfile.h"

namespace {

void SetOperationText(AlbumTask& task, const std::string& text) {
    if (task.setOperationText) task.setOperationText(text.c_str());
}


}  // namespace

void RemoveOrphans(AlbumTask& task) {
    task.aborted = false;
    SetOperationText(task, "Removing Orphans...");
    // Progress is measured against the count at the start, because deletions shrink
    // theAlbum.count. With 10 entries and 4 deleted, the eighth step is still 7 of 10, not 7 of 6.
    DWORD atStart = theAlbum.count;
    DWORD processed = 0;
    DWORD index = 0;
    while (index < theAlbum.count) {
        if (ReportProgress(task.progressWindow, ProgressPercent(processed, atStart)) == ERR_ABORTED) {
            task.aborted = true;
            break;
        }
        ++processed;
        AlbumEntry entry;
        if (!ReadAlbumEntry(index, &entry)) break;
        if (CheckDisk(task.owner, entry.path, index) != 0) break;
        // Only a file that is not there is an orphan: one that cannot be
        // read (its permissions, a device) keeps its keywords and comments.
        if (!IsFileGone(FileSystemPath(entry.path).c_str())) {
            ++index;
            continue;
        }
        // The entry that moves into this place is examined next.
        DeleteEntry(index);
        // The hook takes a number that starts at 1, so index 0 is passed as 1.
        if (GetAlbumViewHooks().dropCachedBitmap) GetAlbumViewHooks().dropCachedBitmap(index + 1);
        theAlbum.changed = 1;
        ++task.found;
    }
    // Deletions may have moved or removed the current entry, so the first becomes current, also
    // after an early stop. 0 stands for an empty album.
    theAlbum.current = theAlbum.count ? 1 : 0;
}

void UpdateThumbnails(AlbumTask& task) {
    task.aborted = false;
    SetOperationText(task, "Updating the Thumbnails...");
    for (DWORD index = 0; index < theAlbum.count; ++index) {
        SetOperationText(task, "Updating the Thumbnails...");
        if (ReportProgress(task.progressWindow, ProgressPercent(index, theAlbum.count)) == ERR_ABORTED) {
            task.aborted = true;
            return;
        }
        AlbumEntry entry;
        if (!ReadAlbumEntry(index, &entry)) return;
        if (CheckDisk(task.owner, entry.path, index) != 0) return;
        std::string path = FileSystemPath(entry.path);
        if (!IsRegularFile(path.c_str())) continue;
        DWORD size, date;
        // Any difference in date counts, so a file replaced by an older copy is read again too.
        // The size is not compared.
        if (!GetFileFacts(path.c_str(), &size, &date) || date == entry.fileDate) continue;
        SetOperationText(task, std::string("Reading - ") + (entry.path + FileNameOffset(entry.path)));
        ImageHandle made = nullptr;
        ReadReduction reduction;
        const ErrorCode read = ReadForAlbum(path, GetReadTypeOfPath(path.c_str()), task.progressWindow, &made, &reduction);
        // Takes the handle before any of the exits below, so none of them has to free the image.
        MemOwner image(made);
        // ESC and memory running out stop the update, as they stop an add;
        // what was updated stays.
        if (ReadStopsTheWork(read)) {
            StopCodeOfRead(read);
            task.aborted = true;
            return;
        }
        if (!image.get()) continue;
        const ErrorCode updated = UpdateEntry(image.get(), path.c_str(), index, &reduction);
        if (updated == ERR_OUT_OF_MEMORY) {
            task.aborted = true;
            return;
        }
        // Other failures skip just this entry; the pass goes on with the next one.
        if (updated != ERR_NONE) continue;
        theAlbum.changed = 1;
        ++task.found;
        if (GetAlbumViewHooks().dropAllBitmaps) GetAlbumViewHooks().dropAllBitmaps();
    }
}
