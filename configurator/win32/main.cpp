// korvel, the station configurator: lists the PLC stations and saves them as "DF1.cfg" in the
// current folder.
#include "MUnit.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    return RunApplication(show);
}
