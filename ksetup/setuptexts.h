// The installer's own message texts, shared by KSETUP.EXE and thumbkp-cmp
// (which expands archives with the installer's checks and says the same).
#pragma once

#define SETUP_TEXT_NO_MEMORY "Error occured while trying to allocate memory."
#define SETUP_TEXT_NO_SETUP_INF "Unable to locate the file - setup.inf."
#define SETUP_TEXT_READ_ERROR "An error occurred while trying to read from the file."
#define SETUP_TEXT_WRITE_ERROR "An error occurred while trying to write to a file."
#define SETUP_TEXT_CRC_ERROR "There was a CRC error. The files on this disk are corrupt."
#define SETUP_TEXT_NAMES_DIFFER "The file names from the CMP file and the setup.inf do not match."
// "Unable to create the file, " + path + "."
#define SETUP_TEXT_CREATE_PREFIX "Unable to create the file, "
#define SETUP_TEXT_ERROR_CAPTION "Setup Error"
