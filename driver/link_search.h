// Finding the link module beside the station file.
#pragma once

// Tests every file of the folder above the current folder whose name matches "media?" and the
// platform's library suffix ("media?.so", "..\media?.dll") and returns the digit of the last one,
// in directory order, that the search accepts (link_module_search.h); -1 when none is.
int FindLinkModule();
