// Stand-ins for operations of parts of the program that are not built yet.
// Each goes when the real one arrives.
#include "thumbkp/shell/menus.h"

bool IsSearchTextRemembered() { return false; }
