/*
 * Shows an economics table from an RTF file in a read-only text view inside an MDI child window.
 * The constructor sizes the window from a 120-pixels-per-inch layout, centres it in the frame and
 * activates it. ShowTable sets the caption from the table name through captionFor, then loads
 * data/gams/<name>.rtf into the view's document. It reports a missing, non-RTF, empty or cut file
 * to the user, and logs import errors and warnings.
 */
#include "oekotab.h"

#include "datafiles.h"
#include "logging.h"
#include "messages.h"
#include "rtfimporter.h"

#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QTextEdit>
#include <QVBoxLayout>

Toekotab::Toekotab(TWendmark *frame, QWidget *owner) : MdiForm(frame, owner, QStringLiteral("oekotab"))
{
    setCaption(QStringLiteral("Ökonomie"));
    ErgRtf = new QTextEdit(this);
    ErgRtf->setObjectName(QStringLiteral("ErgRtf"));
    ErgRtf->setReadOnly(true);
    ErgRtf->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ErgRtf);

    // Laid out for 120 pixels per inch: the outer size follows the screen's resolution.
    const double scale = logicalDpiY() / 120.0;
    // The sub-window's own frame is subtracted so that the scaled size is the outer size rather
    // than the client size.
    const QMargins border = subWindow()->contentsMargins();
    setClientSize(qRound(684 * scale) - border.left() - border.right(),
                  qRound(393 * scale) - border.top() - border.bottom());
    centerInFrame();
    showForm();
    activate();
}

QString Toekotab::captionFor(const QString &name)
{
    if (name == QLatin1String("gamsAusg"))
        return QStringLiteral("Ökonomie, Ausgangszustand");
    if (name == QLatin1String("gamsPerg"))
        return QStringLiteral("Ökonomie, Szenario \"Kosten/Erlöse\"");
    if (name == QLatin1String("gamsFerg"))
        return QStringLiteral("Ökonomie, Szenario \"Flächenentzug\"");
    if (name == QLatin1String("gamsTerg"))
        return QStringLiteral("Ökonomie, Szenario \"Anbautechnik\"");
    // Any unknown name gets the plain caption.
    return QStringLiteral("Ökonomie");
}

void Toekotab::ShowTable(const QString &name)
{
    const QString path = datafiles::path(QStringLiteral("data/gams/") + name + QStringLiteral(".rtf"));
    // The caption is set before the file check, so even a missing table's window is named after
    // it.
    setCaption(captionFor(name));
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path)) {
        qCDebug(lcRtf, "%s: no such file", qPrintable(shown));
        messages::information(QStringLiteral("Tabelle noch nicht eingefügt!"));
        return;
    }
    const rtf::ImportResult result = rtf::importRtfFile(path, ErgRtf->document());
    if (!result.ok)
        qCWarning(lcRtf, "%s", qPrintable(QDir::toNativeSeparators(result.error)));
    if (result.warnings > 0)
        qCWarning(lcRtf, "%s: %d warning(s), the first: %s", qPrintable(shown), result.warnings,
                  qPrintable(result.firstWarning));
    // Whatever else the file holds would show as a screen of garbage.
    if (result.notRtf) {
        // Discards whatever the import put into the document before the message is shown.
        ErgRtf->clear();
        messages::information(
            QStringLiteral("Die Tabelle „%1“ ist kein RTF-Dokument.").arg(QFileInfo(path).fileName()));
        return;
    }
    // A table that cannot be read, or holds nothing, is as good as none.
    if (ErgRtf->document()->isEmpty())
        messages::information(QStringLiteral("Tabelle noch nicht eingefügt!"));
    else if (result.cut)
        messages::information(datafiles::cutMessage(path, rtf::kMaxFileBytes));
}
