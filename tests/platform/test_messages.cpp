// The message boxes themselves: a long text scrolls in a box that fits the screen, and the
// program's end closes the box that is open and shows no more.

#include "messages.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void longTextFitsTheScreen_data();
    void longTextFitsTheScreen();
    void endClosesTheOpenBox();
};

void TestMessages::longTextFitsTheScreen_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("many lines") << QStringLiteral("Die Datei „fehlt.tif“ ist nicht vorhanden.\n\n").repeated(30);
    // Nine characters repeated a hundred thousand times: a single 900000-character text with no
    // line break.
    QTest::newRow("one long text") << QStringLiteral("Zeile 18 ").repeated(100000);
}

void TestMessages::longTextFitsTheScreen()
{
    QFETCH(QString, text);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bool checked = false;
    // messages::plain waits until its box closes, so this zero timer fires inside the box's loop.
    // The guard closes the box even when a check returns early, and checked proves the checks ran.
    QTimer::singleShot(0, this, [&] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        const auto close = qScopeGuard([box] { box->close(); });
        QVERIFY(box->frameGeometry().height() <= screen.height());
        QVERIFY(box->frameGeometry().width() <= screen.width());
        auto *view = box->findChild<QPlainTextEdit *>();
        QVERIFY(view);
        QVERIFY(view->isReadOnly());
        // A maximum above zero means the text is taller than the view and scrolls.
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        checked = true;
    });
    messages::plain(text);
    QVERIFY(checked);
}

// Last: the end is for good.
void TestMessages::endClosesTheOpenBox()
{
    bool closedByEnd = false;
    // endAll called inside the open box closes it, which lets the first ioError return.
    QTimer::singleShot(0, this, [&] {
        QVERIFY(QApplication::activeModalWidget());
        messages::endAll();
        closedByEnd = true;
    });
    messages::ioError(39);
    QVERIFY(closedByEnd);
    QVERIFY(messages::ending());
    bool shown = false;
    // Should a box appear anyway, this closes it so the test cannot hang; the expected warning is
    // logged instead.
    QTimer::singleShot(0, this, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            shown = true;
            box->close();
        }
    });
    QTest::ignoreMessage(QtWarningMsg, "not shown while ending: I/O-Fehler 39");
    messages::ioError(39);
    QCoreApplication::processEvents();
    QVERIFY(!shown);
}

QTEST_MAIN(TestMessages)
#include "test_messages.moc"
