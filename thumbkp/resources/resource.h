// Resource and command numbers shared by thumbkp.rc and the program's code.
// Plain #defines only: the resource compiler reads this file too.
#pragma once

// ---- File ------------------------------------------------------------------
#define IDM_NEW                  100
// Command numbers must differ from one another: DispatchCommand switches on them, and two equal
// case labels do not compile. They must also fit in 16 bits, because WM_COMMAND carries the number
// in the low word of its parameter.
#define IDM_OPEN                 101
#define IDM_SAVE                 102
#define IDM_SAVE_AS              103
#define IDM_CLOSE                110
#define IDM_DELETE_ALBUM         111
#define IDM_MERGE                113
#define IDM_SORT                 114
#define IDM_TITLE                115
// The print commands and the preferences (1900 to 1903) lie outside the hundred that the other
// File commands share, so a range test for 100 to 199 would miss them.
#define IDM_PRINT_ALBUM          1200
#define IDM_PRINT_IMAGE          1201
#define IDM_PRINTER_SETUP        121
#define IDM_EDITORS              1900
#define IDM_GENERAL              1901
#define IDM_SELECTION_COLOR      1902
#define IDM_SLIDE_SHOW_SETUP     1903
#define IDM_EXIT                 199
// The four numbers must stay consecutive and in order, because the dispatcher subtracts this one
// to get the slot in App.recentAlbums: 182 - 180 gives slot 2, the third album.
#define IDM_RECENT_ALBUM_1       180
#define IDM_RECENT_ALBUM_2       181
#define IDM_RECENT_ALBUM_3       182
#define IDM_RECENT_ALBUM_4       183

// ---- Edit ------------------------------------------------------------------
#define IDM_CUT                  200
#define IDM_COPY                 201
#define IDM_PASTE                202
#define IDM_ADD                  210
#define IDM_DELETE_ENTRY         211
#define IDM_REMOVE_ORPHANS       220
#define IDM_UPDATE_THUMBNAILS    221
#define IDM_EDIT_COMMENTS        230
#define IDM_EDIT_KEYWORDS        231

// ---- Find ------------------------------------------------------------------
#define IDM_FIND_KEYWORD         300
#define IDM_FIND_COMMENT         301
#define IDM_FIND_FILE_NAME       302
#define IDM_REPEAT_FIND          399

// ---- ImageFile -------------------------------------------------------------
#define IDM_CONVERT              400
#define IDM_COPY_FILE            401
#define IDM_DELETE_FILE          402
// The dispatcher has no case for this number itself, just for the four that follow, so sending it
// does nothing.
#define IDM_EDIT_USING           403
// These four must be consecutive as well. Their editor number counts from 1, unlike the recent
// albums' slots: 4033 - 4031 + 1 is editor 3.
#define IDM_EDIT_USING_1         4031
#define IDM_EDIT_USING_2         4032
#define IDM_EDIT_USING_3         4033
#define IDM_EDIT_USING_4         4034
#define IDM_MOVE_FILE            404
#define IDM_RENAME_FILE          405

// ---- View ------------------------------------------------------------------
#define IDM_ALBUM_INFO           500
#define IDM_IMAGE_INFO           501
#define IDM_SHOW_COMMENTS        510
#define IDM_SHOW_KEYWORDS        511
#define IDM_VIEW_IMAGE           520
#define IDM_SLIDE_SHOW           521

// ---- Help ------------------------------------------------------------------
#define IDM_HELP_INDEX           901
#define IDM_HELP_USING_HELP      902
#define IDM_ABOUT                911

// ---- Menu layout (positions counted from 0) --------------------------------
#define MENU_POSITION_FILE       0
// Positions follow the menu template, not the command numbers. Inserting or moving a top-level
// menu in thumbkp.rc shifts those behind it, and the numbers here have to change with it.
#define MENU_POSITION_EDIT       1
#define MENU_POSITION_FIND       2
#define MENU_POSITION_IMAGEFILE  3
#define MENU_POSITION_VIEW       4
#define MENU_POSITION_HELP       5
// One more than the last position, since positions start at 0.
#define MENU_TOP_LEVEL_COUNT     6
// Windows counts separators and pop-ups as items too, so adding either one above this place moves
// both File positions.
#define FILE_POSITION_PRINT      11   // the Print pop-up
#define FILE_POSITION_RECENT     16   // separator before the recent albums
// A new item above this one in the ImageFile menu changes this position, while the command numbers
// stay as they are.
#define IMAGEFILE_POSITION_EDIT_USING 3

// ---- Child windows of the main window --------------------------------------
#define ID_STATUS_BAR            1
// Child window numbers stay below 100, where the menu commands begin, so a WM_COMMAND from a child
// cannot be taken for a menu command.
#define ID_ALBUM_VIEW            2

// Album view and dialogs
// Dialog templates are opened by name ("About", "AlbumTitle", "IMAGEADD", ...);
// these are their control numbers.
#define IDC_ABOUT_PROGRAM        101
// Control numbers need to be unique only within one dialog, which is why 100 and 101 come back in
// many of the groups below. They may also equal menu commands, because a control notifies its own
// dialog and not the main window.
#define IDC_ABOUT_VERSION        102
#define IDC_ABOUT_DISPLAY        201
#define IDC_ABOUT_DRIVER         202
#define IDC_IMAGEINFO_DISK_ID    100
#define IDC_IMAGEINFO_FILE_NAME  101
#define IDC_IMAGEINFO_FILE_DATE  102
#define IDC_IMAGEINFO_WIDTH      103
#define IDC_IMAGEINFO_HEIGHT     104
#define IDC_IMAGEINFO_BITS       105
#define IDC_IMAGEINFO_PLANES     106
#define IDC_IMAGEINFO_COLORS     107
#define IDC_IMAGEINFO_FILE_SIZE  108
#define IDC_IMAGEINFO_UNPACKED   109
#define IDC_ALBUMINFO_TITLE      100
#define IDC_ALBUMINFO_FILE_NAME  101
#define IDC_ALBUMINFO_CREATED    102
#define IDC_ALBUMINFO_SAVED      103
#define IDC_ALBUMINFO_FILE_SIZE  104
#define IDC_ALBUMINFO_COUNT      105
#define IDC_ALBUMINFO_IMAGES_USE 106
#define IDC_ALBUMTITLE_TEXT      101
#define IDC_COMMENTS_TEXT        101
#define IDC_KEYWORD_FIRST        100
// Leaves 100 to 109, ten numbers, between the first keyword control and this one.
#define IDC_KEYWORDS_CLEAR_ALL   110
#define IDC_EDITOR_NAME_1        100
#define IDC_EDITOR_PROGRAM_1     101
#define IDC_EDITOR_CLEAR_1       102
#define IDC_EDITOR_SELECT_1      103
// Larger than the four numbers a group takes: one step from 100 to 103 gives 110 to 113, clear of
// the first group.
#define EDITOR_CONTROL_STEP      10
#define IDC_SETUP_LOAD_LAST      100
#define IDC_SETUP_FIT_SCREEN     110
#define IDC_SETUP_NORMAL_VIEW    111
#define IDC_SETUP_UPDATE         130
#define IDC_SETUP_REMOVE         131
#define IDC_SETUP_ALL_ERRORS     140
#define IDC_INPUT_SELECTING      100
#define IDC_INPUT_SCANNING       101
#define IDC_ADD_SELECT_ALL       101
#define IDC_SCAN_SUBDIRECTORIES  100
#define IDC_SORT_ASCENDING       100
#define IDC_SORT_DESCENDING      101
#define IDC_SORT_FIRST_KEY       200
// Inclusive, so the range from 200 holds ten numbers.
#define IDC_SORT_LAST_KEY        209

// Slide Show Setup ("SlideShow")
#define IDC_SLIDESHOW_SPACE      100
#define IDC_SLIDESHOW_BUTTON     101
#define IDC_SLIDESHOW_TIME       102
#define IDC_SLIDESHOW_SECONDS    103
#define IDC_SLIDESHOW_UNTIL_ESC  120
#define IDC_SLIDESHOW_REPEAT     121
#define IDC_SLIDESHOW_TIMES      122
#define IDC_SLIDESHOW_ERRORS     300
#define IDC_SLIDESHOW_START_AT   301

// Print Album ("PRINTALB")
#define IDC_PRINT_USING_THUMBNAILS 100
#define IDC_PRINT_USING_FILES      101

// Photo CD size dialog "PCDsize": the five resolutions.
#define IDC_PCD_BASE_16          100
#define IDC_PCD_BASE_4           101
#define IDC_PCD_BASE             102
#define IDC_PCD_4BASE            103
#define IDC_PCD_16BASE           104
// Metafile size dialog "WMFsize".
#define IDC_WMF_ORIGINAL_WIDTH   101
#define IDC_WMF_ORIGINAL_HEIGHT  102
#define IDC_WMF_WIDTH            201
#define IDC_WMF_HEIGHT           202
// Rename Image File ("ImageRename")
#define IDC_IMAGERENAME_NAME       101
#define IMAGE_RENAME_NAME_LIMIT    12

// Save As with its sub-format list ("IMAGESAVEAS")
#define IDC_SAVEAS_SUBFORMAT       100
