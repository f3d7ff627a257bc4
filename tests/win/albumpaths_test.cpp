// Album path comparison under the system's collation: the album search's
// quick check decides only what the case-blind collating comparison would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/pathpairs.h"
#include "thumbkp/album/albumpaths.h"

namespace {

TEST(AlbumPaths, QuickCheckAgreesWithTheCollatingComparison) {
    const std::vector<std::string> names = PathPairNames();
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            const bool collated = lstrcmpiA(a.c_str(), b.c_str()) == 0;
            if (SameAlbumPath(a.c_str(), b.c_str()) != collated) {
                ADD_FAILURE() << "'" << a << "' and '" << b << "': the collating comparison says " << collated;
                return;
            }
        }
    }
}

}  // namespace
