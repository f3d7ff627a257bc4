// The arithmetic of printing, apart from any printer: the page of album cells
// (one-inch cells with half-inch gaps), the range of pages to print, the drawn
// size of a thumbnail and of an image read from its file, the size of a
// printed image in hundredths of an inch, and the chunks in which an image is
// scaled into the bands of a banding printer.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

// The page metrics a printer reports: HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY.
struct PageMetrics {
    LONG width;   // W, printer pixels
    LONG height;  // H
    LONG dpiX;    // dx
    LONG dpiY;    // dy
};

struct AlbumPageGeometry {
    LONG cellWidth, cellHeight;  // one inch: dx by dy
    LONG gapX, gapY;             // half an inch
    LONG columns, rows;
    DWORD cellsPerPage;
    DWORD pages;  // for the album's count
};

// The cells of a page for an album of `count` entries. 910 when the printer
// reports no resolution or a page with no room for one cell (the cell count
// would divide by zero).
ErrorCode ComputeAlbumPage(const PageMetrics& page, DWORD count, AlbumPageGeometry* geometry);

// The top-left corner of cell (column, row).
POINT AlbumCellCorner(const AlbumPageGeometry& geometry, LONG column, LONG row);

// What to print of the album: its pages firstPage..lastPage (numbered from
// 1) and the entries firstEntry.. (count of them).
struct AlbumPrintRange {
    DWORD firstPage, lastPage;
    DWORD firstEntry, entryCount;
};

// The range for the Pages choice `from`..`to` of the print dialog (both 0:
// the whole album). 100 when the range starts after the album's last page.
ErrorCode ComputeAlbumPrintRange(const AlbumPageGeometry& geometry, DWORD count, DWORD from, DWORD to,
                                 AlbumPrintRange* range);

// A thumbnail of width x height (at most 80) scaled so that 80 of its pixels
// span the cell; its offset centres it in the cell.
struct CellPlacement {
    LONG left, top;  // from the cell's corner
    LONG width, height;
};
CellPlacement PlaceThumbnail(LONG thumbnailWidth, LONG thumbnailHeight, LONG cellWidth, LONG cellHeight);

// An image read from its file: one image pixel per printer pixel, or fitted
// to the cell keeping its proportions when it is larger; centred.
CellPlacement PlaceCellImage(LONG imageWidth, LONG imageHeight, LONG cellWidth, LONG cellHeight);

// The size of a printed image: 640 image pixels span the page width and the
// proportions stay on paper; the whole image stays on the page.
struct PrintedSize {
    float widthShare;   // wf: share of the page width
    float heightShare;  // hf: share of the page height
    LONG width;         // hundredths of an inch
    LONG height;
};
PrintedSize ComputePrintedSize(LONG imageWidth, LONG imageHeight, const PageMetrics& page);

// A rectangle given in hundredths of an inch, in device pixels.
struct DeviceRectangle {
    LONG left, top, width, height;
};
// 101 for a negative result.
ErrorCode ToDeviceRectangle(LONG top, LONG left, LONG width, LONG height, LONG dpiX, LONG dpiY,
                            DeviceRectangle* device);

// Device rows of one chunk of a band `bandWidth` device pixels wide: about
// 64000 bytes of scaled pixels at `bitsPerPixel`, and never more (the row
// padding counted), at least one row.
LONG ChunkRows(int bitsPerPixel, LONG bandWidth);

// A band of the page in device pixels (right and bottom excluded), as the
// driver hands it over.
struct BandRectangle {
    LONG left, top, right, bottom;
};

// One piece of a band: the image part (columns from the left, rows from the
// bottom of the image, as the resizer counts them) scaled to the device
// rectangle at 1:1.
struct BandChunk {
    LONG deviceLeft, deviceTop, deviceWidth, deviceHeight;
    LONG imageLeft, imageBottom, imageWidth, imageHeight;
};

// Walks a band of the page in chunks. The image lies at `device` on the page
// and is imageWidth x imageHeight pixels; `band` is in page pixels.
class BandChunks {
public:
    BandChunks(const DeviceRectangle& device, LONG imageWidth, LONG imageHeight, int bitsPerPixel,
               const BandRectangle& band);
    // The next chunk; false when the band is done.
    bool Next(BandChunk* chunk);

private:
    DeviceRectangle device_;
    LONG imageWidth_, imageHeight_;
    int bitsPerPixel_;
    LONG left_, top_, right_, bottom_;  // what is left of the band, relative to the image
    bool done_;
};
