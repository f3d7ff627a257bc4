// WMU_OPENALBUM: opens the album whose path stands in the shared path buffer.
#pragma once

void OpenAlbumFromSharedPath();
