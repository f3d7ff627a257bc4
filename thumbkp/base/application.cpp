/*
 * Defines the one zero-initialised App and the caption windows share.
 */
#include "thumbkp/base/application.h"

Application App;

const char PROGRAM_CAPTION[] = "Thumbkeep";
