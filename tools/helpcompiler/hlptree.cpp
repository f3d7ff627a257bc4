/*
 * Builds a B+ tree from the bottom up and lays it out as bytes. Entries are packed greedily into
 * leaf pages, then index pages are added level by level until a single page is left, the root.
 * Pages live in one vector and name each other by index, so the leaves take the lowest page
 * numbers. Nothing here sorts: the caller must pass the entries in the key order that readers
 * search by.
 */
#include "tools/helpcompiler/hlptree.h"

#include "tools/helpcompiler/hlpformat.h"

namespace hlp {

Tree BuildTree(const std::vector<TreeEntry>& entries, uint16_t pageSize, uint16_t flags, const char* structure) {
    struct Page {
        Bytes body;
        int entries = 0;
        int previous = -1, next = -1;
        bool leaf = true;
        Bytes firstKey;
    };
    std::vector<Page> pages;
    Tree tree;
    // Leaf pages in key order.
    std::vector<int> level;
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t size = entries[i].key.size() + entries[i].data.size();
        // An entry is not split, so its key and data must fit an empty page. With 8-byte entries,
        // 0x0800-byte pages and an 8-byte header, a leaf takes (2048 - 8) / 8 = 255 entries, and
        // the 256th opens a second leaf.
        if (level.empty() || LEAF_HEADER_SIZE + pages[level.back()].body.size() + size > pageSize) {
            Page page;
            page.firstKey = entries[i].key;
            pages.push_back(page);
            level.push_back((int)pages.size() - 1);
            tree.leafFirst.push_back((uint32_t)i);
        }
        Page& page = pages[level.back()];
        page.body.insert(page.body.end(), entries[i].key.begin(), entries[i].key.end());
        page.body.insert(page.body.end(), entries[i].data.begin(), entries[i].data.end());
        ++page.entries;
    }
    // No entries still give one empty leaf, so that the root page number below names a real page.
    if (level.empty()) {
        pages.push_back(Page());
        level.push_back(0);
        tree.leafFirst.push_back(0);
    }
    for (size_t i = 0; i < level.size(); ++i) {
        pages[level[i]].previous = i == 0 ? -1 : level[i - 1];
        pages[level[i]].next = i + 1 == level.size() ? -1 : level[i + 1];
    }
    int levels = 1;
    // Index pages: each holds its first child in PreviousPage and the others
    // as (first key, page) pairs.
    while (level.size() > 1) {
        std::vector<int> parents;
        for (int child : level) {
            const Bytes& key = pages[child].firstKey;
            const bool full = !parents.empty() &&
                              INDEX_HEADER_SIZE + pages[parents.back()].body.size() + key.size() + 2 > pageSize;
            if (parents.empty() || full) {
                Page page;
                page.leaf = false;
                page.previous = child;
                // The first child's key is not stored in the body; it is kept for the level above,
                // which may need it as a separator. `key` refers into `pages`, so it must be
                // copied before push_back can move them.
                page.firstKey = key;
                pages.push_back(page);
                parents.push_back((int)pages.size() - 1);
                continue;
            }
            Page& page = pages[parents.back()];
            page.body.insert(page.body.end(), key.begin(), key.end());
            Put16(&page.body, (unsigned)child);
            ++page.entries;
        }
        level = parents;
        ++levels;
    }
    Bytes& b = tree.bytes;
    Put16(&b, BTREE_MAGIC);
    Put16(&b, flags);
    Put16(&b, pageSize);
    PutFixed(&b, structure, 16);
    Put16(&b, 0);                     // must be zero
    Put16(&b, 0);                     // page splits
    Put16(&b, (unsigned)level[0]);    // root page
    Put16(&b, 0xFFFF);
    Put16(&b, (unsigned)pages.size());
    Put16(&b, (unsigned)levels);
    Put32(&b, (uint32_t)entries.size());
    for (const Page& page : pages) {
        const size_t header = page.leaf ? LEAF_HEADER_SIZE : INDEX_HEADER_SIZE;
        Put16(&b, (unsigned)(pageSize - header - page.body.size()));
        Put16(&b, (unsigned)page.entries);
        // The mask turns -1, no neighbour, into 0xFFFF.
        Put16(&b, (unsigned)(page.previous & 0xFFFF));
        if (page.leaf) Put16(&b, (unsigned)(page.next & 0xFFFF));
        b.insert(b.end(), page.body.begin(), page.body.end());
        b.resize(b.size() + pageSize - header - page.body.size(), 0);
    }
    return tree;
}

}  // namespace hlp
