// Resource ids of KSETUP.EXE, shared by ksetup.rc and the code.
#pragma once

#define IDD_DIRECTORY 10  // TARGETDIRDLG and SOURCEDIRDLG
#define IDD_GROUPS 11     // GROUPSDLG
#define IDC_PROMPT 100
#define IDC_FIELD 101     // the directory field, the group list

#define IDB_EXIT_UP 1
#define IDB_EXIT_DOWN 2
#define IDI_EXIT 20
