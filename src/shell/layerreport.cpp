#include "layerreport.h"

#include "messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

std::shared_ptr<mapcontrol::Problems> layerProblemReport()
{
    return std::make_shared<mapcontrol::Problems>([](const QString &file, const QString &reason) {
        // Problems may be found while a map paints, or on another thread: the box comes after.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [name = QFileInfo(file).fileName(), reason] {
                messages::error(
                    QStringLiteral(
                        "Die Kartendatei „%1“ ist beschädigt oder nicht lesbar und wird nicht gezeigt.\n\n%2")
                        .arg(name, reason));
            },
            Qt::QueuedConnection);
    });
}
