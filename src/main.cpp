#include "startup.h"
#include "workers.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // After the application, so ended before it: work still under way finds what it reports to.
    mapcontrol::workers::Threads threads;
    return runPelarix(app);
}
