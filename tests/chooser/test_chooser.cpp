/*
 * Tests the opening chooser TGUI_open: its fixed size and widget geometry, label fonts and texts,
 * its numeral pictures at two pixel ratios, and what each button opens or ends. Tests that need a
 * shown dialog queue their actions with withShownChooser before calling the blocking
 * TGUI_open::showModal. The queued call then runs inside the dialog's own event loop. Button tests
 * use the fixture frame, whose factories list every window made in m_created.
 */
#include "chooserfixture.h"

#include "guiopen.h"
#include "mdiform.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace choosertest;

namespace {

// Runs fn against the chooser that TGUI_open::showModal puts up, once it is shown.
void withShownChooser(TWendmark *frame, std::function<void(TGUI_open *)> fn)
{
    // A zero timeout fires once an event loop runs, which is the modal loop showModal starts. With
    // the frame as context, the call is dropped if the frame is gone.
    QTimer::singleShot(0, frame, [frame, fn] {
        TGUI_open *chooser = frame->findChild<TGUI_open *>();
        // A failing QVERIFY here records the failure and returns only from this lambda.
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        fn(chooser);
        // Never leave a modal dialog waiting for a person.
        if (chooser->isVisible())
            chooser->reject();
    });
}

} // namespace

// The opening chooser: its layout and labels, its pictures, and what its buttons open or end.
class TestChooser : public ChooserFixture {
    Q_OBJECT

private slots:
    void initTestCase() { prepare(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    void dialogLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("RichEdit1") << "RichEdit1" << QRect(8, 22, 335, 313);
        QTest::newRow("Memo1") << "Memo1" << QRect(337, 22, 224, 61);
        QTest::newRow("Image1") << "Image1" << QRect(576, 8, 117, 70);
        QTest::newRow("BitBtn3") << "BitBtn3" << QRect(357, 101, 66, 64);
        QTest::newRow("BitBtn2") << "BitBtn2" << QRect(357, 164, 66, 64);
        QTest::newRow("BitBtn1") << "BitBtn1" << QRect(357, 225, 66, 64);
        QTest::newRow("BitBtn4") << "BitBtn4" << QRect(357, 299, 253, 36);
    }

    void dialogLayout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        TGUI_open chooser(nullptr);
        // The chooser lives on the stack, so Qt must not free it when it closes.
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Sie können wählen ... !"));
        QCOMPARE(chooser.size(), QSize(621, 345));
        QCOMPARE(chooser.minimumSize(), chooser.maximumSize());
        QWidget *w = chooser.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), geometry);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("pixels");
        QTest::newRow("Memo1") << "Memo1" << "Dorvandel" << QPoint(337, 22) << 16;
        QTest::newRow("StaticText1") << "StaticText1" << "Buchinhalt" << QPoint(436, 120) << 16;
        QTest::newRow("StaticText2") << "StaticText2" << "Strukturdiagramm" << QPoint(436, 182) << 16;
        // Only StaticText3 and BitBtn4 use 17 pixels; the other labels use 16.
        QTest::newRow("StaticText3") << "StaticText3" << "Benutzeroberfläche" << QPoint(436, 244) << 17;
        QTest::newRow("BitBtn4") << "BitBtn4" << "Pelarix beenden" << QPoint(357, 299) << 17;
    }

    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QPoint, at);
        QFETCH(int, pixels);
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QWidget *w = chooser.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->pos(), at);
        QCOMPARE(w->font().pixelSize(), pixels);
        QVERIFY(w->font().bold());
        // Labels are checked through QLabel. The remaining names are push buttons.
        if (auto *label = qobject_cast<QLabel *>(w))
            QCOMPARE(label->text(), text);
        else
            QCOMPARE(qobject_cast<QPushButton *>(w)->text(), text);
    }

    void defaultFontAndFirstFocus()
    {
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(chooser.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(chooser.font().pixelSize(), 10);
        auto *memo = chooser.findChild<QLabel *>(QStringLiteral("Memo1"));
        QCOMPARE(memo->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(memo->alignment() & Qt::AlignRight);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // First focus goes to BitBtn3, the book contents button.
        QCOMPARE(chooser.focusWidget(), chooser.findChild<QWidget *>(QStringLiteral("BitBtn3")));
    }

    void numeralPicturesAreSharp_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QColor>("color");
        QTest::newRow("1") << "BitBtn3" << QColor(128, 128, 0);
        QTest::newRow("2") << "BitBtn2" << QColor(0, 128, 0);
        QTest::newRow("3") << "BitBtn1" << QColor(0, 128, 128);
    }

    void numeralPicturesAreSharp()
    {
        QFETCH(QString, button);
        QFETCH(QColor, color);
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        auto *b = chooser.findChild<QPushButton *>(button);
        QVERIFY(b);
        QVERIFY(b->text().isEmpty());
        for (qreal dpr : {1.0, 2.0}) {
            const QPixmap pm = b->icon().pixmap(b->iconSize(), dpr);
            // At ratio 2 the pixmap has twice the icon's width and height.
            QCOMPARE(pm.size(), b->iconSize() * dpr);
            // Drawn at device resolution: the numeral's colour covers a real area.
            QVERIFY(countNear(pm.toImage(), color, 20) > int(20 * dpr * dpr));
        }
    }

    void buttonsOpenAccessWindows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("1 book contents")
            << "BitBtn3" << int(TWendmark::Access::Buchinhalt) << "Buchinhalt";
        QTest::newRow("2 structure diagram")
            << "BitBtn2" << int(TWendmark::Access::Struktogramm) << "Struktogramm";
        QTest::newRow("3 scenario interface")
            << "BitBtn1" << int(TWendmark::Access::Szenario) << "Szenario-Benutzeroberfläche";
    }

    void buttonsOpenAccessWindows()
    {
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        TWendmark *frame = makeFrame();

        // Twice, each time with a fresh chooser: the second shows the open window.
        for (int round = 0; round < 2; ++round) {
            QPointer<TGUI_open> seen;
            int result = -1;
            withShownChooser(frame, [&](TGUI_open *chooser) {
                seen = chooser;
                // The connection's context is the chooser, so it ends with the chooser and the
                // captured result is written only while the dialog exists.
                connect(chooser, &QDialog::finished, chooser, [&result](int r) { result = r; });
                chooser->findChild<QPushButton *>(button)->click();
            });
            TGUI_open::showModal(frame);
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY2(seen.isNull(), "the chooser frees itself when it closes");
        }
        // A single entry after two rounds means the second click did not call the factory again.
        QCOMPARE(m_created, QStringList{caption});
        MdiForm *form = frame->accessInstance(TWendmark::Access(kind));
        QVERIFY(form);
        QCOMPARE(form->caption(), caption);
        // Opening an access window leaves the frame open.
        QVERIFY(!frame->isClosed());
    }

    void closeBoxOpensNothing()
    {
        TWendmark *frame = makeFrame();
        QPointer<TGUI_open> seen;
        int result = -1;
        withShownChooser(frame, [&](TGUI_open *chooser) {
            seen = chooser;
            connect(chooser, &QDialog::finished, chooser, [&result](int r) { result = r; });
            // Closing through the close box must end as Rejected, make no window and leave the
            // work folder in place.
            chooser->close();
        });
        TGUI_open::showModal(frame);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(seen.isNull());
        QVERIFY(m_created.isEmpty());
        QVERIFY(!frame->isClosed());
        QVERIFY(QFileInfo(workPath()).isDir());
    }

    // Last: it ends the application's event loop, as the program does.
    void beendenClosesFrameAndEndsProgram()
    {
        TWendmark *frame = makeFrame();
        QVERIFY(QFileInfo(workPath()).isDir());
        QTimer guard; // only for a failure: the loop would otherwise never end
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        QPointer<TGUI_open> seen;
        // Queued so showModal starts only once exec runs. The quit button then ends that loop with
        // 0, while the guard would end it with 99.
        QTimer::singleShot(0, frame, [&] {
            withShownChooser(frame, [&](TGUI_open *chooser) {
                seen = chooser;
                chooser->findChild<QPushButton *>(QStringLiteral("BitBtn4"))->click();
            });
            TGUI_open::showModal(frame);
        });
        const int rc = QCoreApplication::exec();
        guard.stop();
        QCOMPARE(rc, 0);
        QVERIFY(frame->isClosed());
        // Closing the frame removes its work folder.
        QVERIFY(!QFileInfo::exists(workPath()));
        QVERIFY(seen.isNull());
        QVERIFY(m_created.isEmpty());
        QVERIFY(m_messages->seen.isEmpty());
    }
};

QTEST_MAIN(TestChooser)
#include "test_chooser.moc"
