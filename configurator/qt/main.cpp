// korvel, the station configurator: lists the PLC stations and saves them as "DF1.cfg" in the
// current folder.
#include <QApplication>

#include "MUnit.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    return RunApplication(application);
}
