#include "thumbkp/view/printgeometry.h"

#include <algorithm>

#include "thumbkp/formats/image.h"

namespace {

constexpr LONG THUMBNAIL_SPAN = 80;    // thumbnail pixels across one cell
constexpr float PAGE_SPAN = 640.0f;    // image pixels across the page width
constexpr double CHUNK_BYTES = 64000.0;

LONG Scale(LONG value, LONG numerator, LONG denominator) {
    return denominator == 0 ? 0 : (LONG)((int64_t)value * numerator / denominator);
}

}  // namespace

ErrorCode ComputeAlbumPage(const PageMetrics& page, DWORD count, AlbumPageGeometry* geometry) {
    *geometry = {};
    if (page.width <= 0 || page.height <= 0 || page.dpiX <= 0 || page.dpiY <= 0) return ERR_PRINT_NO_RESOLUTION;
    AlbumPageGeometry g = {};
    g.cellWidth = page.dpiX;
    g.cellHeight = page.dpiY;
    g.gapX = page.dpiX / 2;
    g.gapY = page.dpiY / 2;
    g.columns = page.width / (page.dpiX / 2 + page.dpiX);
    g.rows = (page.height - page.dpiY) / (page.dpiY / 2 + page.dpiY);
    // A page smaller than one cell and its gaps has no cell to print into.
    if (g.columns <= 0 || g.rows <= 0) return ERR_PRINT_NO_RESOLUTION;
    g.cellsPerPage = (DWORD)g.columns * (DWORD)g.rows;
    g.pages = count / g.cellsPerPage + (count % g.cellsPerPage != 0 ? 1 : 0);
    *geometry = g;
    return ERR_NONE;
}

POINT AlbumCellCorner(const AlbumPageGeometry& geometry, LONG column, LONG row) {
    POINT corner;
    corner.x = (geometry.cellWidth + geometry.gapX) * column + geometry.gapX;
    corner.y = (geometry.cellHeight + geometry.gapY) * row + geometry.gapY;
    return corner;
}

ErrorCode ComputeAlbumPrintRange(const AlbumPageGeometry& geometry, DWORD count, DWORD from, DWORD to,
                                 AlbumPrintRange* range) {
    *range = {};
    AlbumPrintRange r = {};
    if (from == 0 && to == 0) {
        r.firstPage = 1;
        r.lastPage = geometry.pages;
        r.firstEntry = 0;
        r.entryCount = count;
        *range = r;
        return ERR_NONE;
    }
    from = std::max<DWORD>(from, 1);
    to = std::min<DWORD>(to, geometry.pages);
    if (to < from) return ERR_ABORTED;
    const uint64_t first = (uint64_t)geometry.cellsPerPage * (from - 1);
    const uint64_t wanted = (uint64_t)geometry.cellsPerPage * (to - from + 1);
    r.firstPage = from;
    r.lastPage = to;
    r.firstEntry = (DWORD)first;
    r.entryCount = (DWORD)std::min<uint64_t>(wanted, count - first);
    *range = r;
    return ERR_NONE;
}

CellPlacement PlaceThumbnail(LONG thumbnailWidth, LONG thumbnailHeight, LONG cellWidth, LONG cellHeight) {
    CellPlacement place;
    place.width = (LONG)((double)thumbnailWidth / THUMBNAIL_SPAN * cellWidth);
    place.height = (LONG)((double)thumbnailHeight / THUMBNAIL_SPAN * cellHeight);
    place.left = (cellWidth - place.width) / 2;
    place.top = (cellHeight - place.height) / 2;
    return place;
}

CellPlacement PlaceCellImage(LONG imageWidth, LONG imageHeight, LONG cellWidth, LONG cellHeight) {
    LONG width = imageWidth, height = imageHeight;
    if (width > cellWidth) {
        height = std::max<LONG>(1, Scale(height, cellWidth, width));
        width = cellWidth;
    }
    if (height > cellHeight) {
        width = std::max<LONG>(1, Scale(width, cellHeight, height));
        height = cellHeight;
    }
    CellPlacement place;
    place.width = width;
    place.height = height;
    place.left = (cellWidth - width) / 2;
    place.top = (cellHeight - height) / 2;
    return place;
}

PrintedSize ComputePrintedSize(LONG imageWidth, LONG imageHeight, const PageMetrics& page) {
    PrintedSize size = {};
    if (page.width <= 0 || page.height <= 0 || page.dpiX <= 0 || page.dpiY <= 0) return size;
    const float aspect = (float)page.height / (float)page.width;  // H / W, 1.3125 for Letter at 300 dpi
    float wf = (float)imageWidth / PAGE_SPAN;
    float hf = (float)imageHeight / (aspect * PAGE_SPAN) * ((float)page.dpiY / (float)page.dpiX);
    if (wf > 1.0f) {
        hf = hf / wf;
        wf = 1.0f;
    }
    if (hf > 1.0f) {
        wf = wf / hf;
        hf = 1.0f;
    }
    size.widthShare = wf;
    size.heightShare = hf;
    // Pixels per hundredth of an inch as a fraction: whole numbers would
    // divide by zero below 100 dpi and print beyond the page at 360 dpi.
    size.width = (LONG)((float)page.width * wf / ((float)page.dpiX / 100.0f));
    size.height = (LONG)((float)page.height * hf / ((float)page.dpiY / 100.0f));
    // Rounding in single precision must not carry the image past the page.
    while (size.width > 0 && (int64_t)size.width * page.dpiX / 100 > page.width) --size.width;
    while (size.height > 0 && (int64_t)size.height * page.dpiY / 100 > page.height) --size.height;
    return size;
}

ErrorCode ToDeviceRectangle(LONG top, LONG left, LONG width, LONG height, LONG dpiX, LONG dpiY,
                            DeviceRectangle* device) {
    *device = {};
    const int64_t y0 = (int64_t)top * dpiY / 100;
    const int64_t x0 = (int64_t)left * dpiX / 100;
    const int64_t h = (int64_t)height * dpiY / 100;
    const int64_t w = (int64_t)width * dpiX / 100;
    if (y0 < 0 || x0 < 0 || h < 0 || w < 0 || y0 > INT32_MAX || x0 > INT32_MAX || h > INT32_MAX || w > INT32_MAX)
        return ERR_BAD_ARGUMENT;
    *device = {(LONG)x0, (LONG)y0, (LONG)w, (LONG)h};
    return ERR_NONE;
}

LONG ChunkRows(int bitsPerPixel, LONG bandWidth) {
    if (bitsPerPixel <= 0 || bandWidth <= 0) return 1;
    double rows = 8.0 / bitsPerPixel * (CHUNK_BYTES / bandWidth);
    // The rows are padded to four bytes: the padding counts against the chunk.
    const uint64_t stride = RowStride64(bandWidth, (unsigned)bitsPerPixel);
    rows = std::min(rows, (double)((uint64_t)CHUNK_BYTES / stride));
    return std::max<LONG>(1, (LONG)rows);
}

BandChunks::BandChunks(const DeviceRectangle& device, LONG imageWidth, LONG imageHeight, int bitsPerPixel,
                       const BandRectangle& band)
    : device_(device), imageWidth_(imageWidth), imageHeight_(imageHeight), bitsPerPixel_(bitsPerPixel) {
    left_ = std::max<LONG>(0, band.left - device.left);
    top_ = std::max<LONG>(0, band.top - device.top);
    right_ = std::min<LONG>(band.right - device.left, device.width);
    bottom_ = std::min<LONG>(band.bottom - device.top, device.height);
    done_ = imageWidth <= 0 || imageHeight <= 0 || device.width <= 0 || device.height <= 0;
}

bool BandChunks::Next(BandChunk* chunk) {
    *chunk = {};
    if (done_ || top_ >= bottom_ || left_ >= right_) return false;
    const LONG bandWidth = right_ - left_;
    const LONG rowsLeft = bottom_ - top_;

    // The image columns under the band, cut at the image's right edge; a band
    // narrower than one image column still takes that column.
    const LONG firstColumn = Scale(left_, imageWidth_, device_.width);
    if (firstColumn >= imageWidth_) {
        done_ = true;
        return false;
    }
    const LONG columns = std::clamp<LONG>(Scale(bandWidth, imageWidth_, device_.width), 1, imageWidth_ - firstColumn);

    const LONG limit = ChunkRows(bitsPerPixel_, bandWidth);
    LONG deviceRows = std::min(limit, rowsLeft);
    // Enlarged more than a chunk is high, the chunk shows one image row (the
    // next chunk finds the row that goes on from its own top).
    LONG imageRows = std::max<LONG>(1, Scale(deviceRows, imageHeight_, device_.height));
    bool last = false;
    const LONG firstRow = Scale(top_, imageHeight_, device_.height);  // from the top
    if (firstRow >= imageHeight_) {
        done_ = true;
        return false;
    }
    if (imageHeight_ - firstRow <= imageRows) {
        // The image ends here: the chunk takes the rest of it, and the rest of
        // the band when that fits in one chunk.
        imageRows = imageHeight_ - firstRow;
        if (rowsLeft <= limit) {
            deviceRows = rowsLeft;
            last = true;
        }
    }

    chunk->deviceLeft = device_.left + left_;
    chunk->deviceTop = device_.top + top_;
    chunk->deviceWidth = bandWidth;
    chunk->deviceHeight = deviceRows;
    chunk->imageLeft = firstColumn;
    chunk->imageBottom = imageHeight_ - (firstRow + imageRows);
    chunk->imageWidth = columns;
    chunk->imageHeight = imageRows;
    top_ += deviceRows;
    if (last) done_ = true;
    return true;
}
