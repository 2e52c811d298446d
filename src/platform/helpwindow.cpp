#include "helpwindow.h"

#include "datafiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

namespace help {
namespace {

const char *const helpFileName = "pelarix.html";

QPointer<QTextBrowser> &instance()
{
    static QPointer<QTextBrowser> browser;
    return browser;
}

bool sameFile(const QUrl &a, const QUrl &b)
{
    return a.isLocalFile() && b.isLocalFile()
           && QFileInfo(a.toLocalFile()).canonicalFilePath() == QFileInfo(b.toLocalFile()).canonicalFilePath();
}

QTextBrowser *ensureWindow()
{
    QPointer<QTextBrowser> &browser = instance();
    if (browser)
        return browser;
    browser = new QTextBrowser;
    browser->setObjectName(QStringLiteral("HelpWindow"));
    browser->setWindowTitle(QStringLiteral("Pelarix – Hilfe"));
    // The help belongs to no frame: it must neither keep the program alive nor end it.
    browser->setAttribute(Qt::WA_QuitOnClose, false);
    browser->resize(660, 620);
    browser->document()->setDocumentMargin(12);
    // Links go nowhere but into the help file itself.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [w = browser.data()](const QUrl &link) {
        const QUrl target = w->source().resolved(link);
        if (sameFile(target, w->source()))
            w->setSource(target);
    });
    // Closed with the keys that close such a window anywhere else.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *shortcut = new QShortcut(key, browser);
        QObject::connect(shortcut, &QShortcut::activated, browser, &QWidget::close);
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, browser, [] { closeWindow(); });
    return browser;
}

void show(const QString &anchor)
{
    QTextBrowser *w = ensureWindow();
    // Shown first, so that the anchor is found in the layout of the visible width.
    if (w->isVisible()) {
        w->raise();
        w->activateWindow();
    } else {
        w->show();
    }
    const QString file = datafiles::path(QString::fromLatin1(helpFileName));
    if (QFileInfo(file).isFile()) {
        QUrl url = QUrl::fromLocalFile(file);
        url.setFragment(anchor);
        w->setSource(url);
        w->scrollToAnchor(anchor);
    } else {
        // Forget the old source, so that a file that turns up later is loaded.
        w->setSource(QUrl());
        w->clearHistory();
        w->setHtml(QStringLiteral("<p>Die Hilfedatei %1 wurde nicht gefunden.</p>")
                       .arg(QString::fromLatin1(helpFileName)));
    }
}

} // namespace

void showContents()
{
    show(QStringLiteral("inhalt"));
}

void showContext(int context)
{
    show(QStringLiteral("kontext-%1").arg(context));
}

QTextBrowser *window()
{
    return instance();
}

void closeWindow()
{
    if (QTextBrowser *w = instance()) {
        w->close();
        delete w;
    }
}

} // namespace help
