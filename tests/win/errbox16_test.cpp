// ERRBOX16.DLL as thumbkp.exe uses it: imported by ordinal through the import
// library, texts from its string table, boxes with the information icon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errbox16/errortext.h"
#include "platform/platform.h"
#include "support/messageboxes.h"

// Calls the library's message function with known codes while a DialogAnswerer answers and records
// the boxes, then compares text, caption, icon and return value. Further tests walk the DLL's
// string table over the whole 16-bit code range against ErrorText, and check that ordinal 10 leads
// to the function in both the export table and this program's import table. This declaration binds
// the function at load time, so the DLL is already in the process when Library() looks up its
// handle, and the tests neither load nor free it.
extern "C" __declspec(dllimport) WORD WINAPI KELPLIBERRORMESSAGE(LPCSTR caption, WORD code);

namespace {

using testsupport::DialogAnswerer;

HMODULE Library() { return GetModuleHandleA("ERRBOX16.DLL"); }

}  // namespace

TEST(ErrorMessageLibrary, ShowsEachKindOfCodeAsTheBoxWould) {
    struct Case {
        WORD code;
        bool shown;
        WORD result;
        const char* text;
    };
    // The results are WORDs, so -2 and -1 come back as 65534 and 65535. Codes 4711, 0 and 65535
    // get the general text with the number appended, the last two being the ends of the range.
    const Case cases[] = {
        {100, false, static_cast<WORD>(-2), nullptr},
        {101, false, static_cast<WORD>(-1), nullptr},
        {102, false, 0, nullptr},
        {3006, false, 0, nullptr},
        {103, true, IDOK, "The file type of this file is unknown."},
        {308, true, IDOK, "This is not a valid KLP file."},
        {541, true, IDOK,
         "This file does not contain a bitmap.\n\nA WPG file may contain either a bitmap or vector "
         "information.\n\nThis application will only read a WPG file that contains a bitmap.\n\n"},
        {4711, true, IDOK, "An undefined error has occured. - 4711"},
        {0, true, IDOK, "An undefined error has occured. - 0"},
        {65535, true, IDOK, "An undefined error has occured. - 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new answerer for each case starts with no recorded boxes, and it must exist before the
        // call, which does not return until its box is answered.
        DialogAnswerer answerer(IDOK);
        EXPECT_EQ(KELPLIBERRORMESSAGE("Thumbkeep", c.code), c.result);
        if (!c.shown) {
            EXPECT_TRUE(answerer.boxes.empty());
            continue;
        }
        // ASSERT rather than EXPECT, because boxes[0] below must not be read from an empty list.
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].text, c.text);
        EXPECT_EQ(answerer.boxes[0].caption, "Thumbkeep");
        EXPECT_TRUE(testsupport::ShowsSystemIcon(answerer.boxes[0], IDI_INFORMATION));
    }
}

TEST(ErrorMessageLibrary, CaptionIsTheCallersText) {
    DialogAnswerer answerer(IDOK);
    EXPECT_EQ(KELPLIBERRORMESSAGE("Another caption", 1), IDOK);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].caption, "Another caption");
    EXPECT_EQ(answerer.boxes[0].text, "Permission denied.");
}

// The string table of the DLL holds exactly the list the core's table is made
// from, as the resource compiler read it: line feeds as byte 10 included, no
// string for a silent code.
TEST(ErrorMessageLibrary, StringTableMatchesTheTextList) {
    HMODULE library = Library();
    ASSERT_NE(library, nullptr);
    // The counter is wider than a WORD: a 16-bit one would wrap from 65535 to 0 and the loop would
    // not end.
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        char loaded[512] = {};
        const int length = LoadStringA(library, code, loaded, sizeof(loaded));
        const char* expected = ErrorText(static_cast<ErrorCode>(code));
        if (expected == nullptr) {
            EXPECT_EQ(length, 0) << code;
            continue;
        }
        EXPECT_EQ(std::string(loaded, length > 0 ? length : 0), expected) << code;
    }
    char loaded[512] = {};
    LoadStringA(library, 541, loaded, sizeof(loaded));
    // The first sentence of text 541 has 36 characters, indexes 0 to 35, so the two line feeds sit
    // at 36 and 37.
    EXPECT_EQ(loaded[36], '\n');
    EXPECT_EQ(loaded[37], '\n');
}

TEST(ErrorMessageLibrary, ExportedByOrdinalTenAndByName) {
    HMODULE library = Library();
    ASSERT_NE(library, nullptr);
    FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(10));
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_EQ(byOrdinal, GetProcAddress(library, "KELPLIBERRORMESSAGE"));
    EXPECT_EQ(reinterpret_cast<void*>(byOrdinal), reinterpret_cast<void*>(&KELPLIBERRORMESSAGE));
}

// The import library makes a program import the function by ordinal 10, as
// the album program does: look at this program's own import table.
TEST(ErrorMessageLibrary, ProgramImportsByOrdinal) {
    // A module handle is the image's base address, so the header's relative addresses are added to
    // it directly.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(directory.VirtualAddress, 0u);
    bool found = false;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), "ERRBOX16.DLL") != 0) continue;
        found = true;
        // The loader overwrites the FirstThunk table with addresses; this one still shows whether
        // the import was by ordinal or name.
        auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        ASSERT_NE(thunk->u1.Ordinal, 0u);
        EXPECT_TRUE(IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal));
        EXPECT_EQ(IMAGE_ORDINAL(thunk->u1.Ordinal), 10u);
        // A zero entry ends the list, so ordinal 10 is the sole import from this DLL.
        EXPECT_EQ(thunk[1].u1.Ordinal, 0u);
    }
    EXPECT_TRUE(found);
}
