/*
 * Qt Test cases on ChooserFixture check the fonts Qt substitutes for the families the windows ask
 * for, the layout and credits of the TInfo dialog, that the frame reuses one Info box across
 * showings, and the sizes and colour of the program icon. initTestCase runs prepare once, and init
 * and cleanup wrap every case in startCase and endCase. Each _data function fills rows that its
 * namesake reads with QFETCH, one run per row.
 */
#include "chooserfixture.h"

#include "appicon.h"
#include "info.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

using namespace choosertest;

// The Info box, the program icon and the substitutes for the fonts the windows ask for.
class TestChooserInfoBox : public ChooserFixture {
    Q_OBJECT

private slots:
    void initTestCase() { prepare(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    void fontsAreSubstituted_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("used");
        QTest::newRow("MS Sans Serif") << "MS Sans Serif" << "Liberation Sans";
        QTest::newRow("Arial") << "Arial" << "Liberation Sans";
        QTest::newRow("Arial Narrow") << "Arial Narrow" << "Liberation Sans Narrow";
        QTest::newRow("Times New Roman") << "Times New Roman" << "Liberation Serif";
    }

    void fontsAreSubstituted()
    {
        QFETCH(QString, requested);
        QFETCH(QString, used);
        // Where the asked-for family is installed, Qt uses it as it is and no substitute is
        // chosen, so the row has nothing to check.
        if (QFontDatabase::hasFamily(requested))
            QSKIP("the requested font is installed here");
        // QFontInfo reports the family the font actually resolved to, which is where a
        // substitution shows.
        QCOMPARE(QFontInfo(QFont(requested)).family(), used);
    }

    void infoBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Panel1") << "Panel1" << QRect(7, 9, 258, 252);
        QTest::newRow("Memo1") << "Memo1" << QRect(15, 10, 219, 164);
        QTest::newRow("Image1") << "Image1" << QRect(15, 193, 41, 37);
        QTest::newRow("Button1") << "Button1" << QRect(112, 269, 52, 21);
    }

    void infoBox()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        TInfo info(nullptr);
        QCOMPARE(info.windowTitle(), QStringLiteral("Info"));
        QCOMPARE(info.size(), QSize(271, 297));
        QVERIFY(info.font().bold());
        // findChild searches all descendants by object name, and geometry is relative to the
        // parent, so Memo1's (15, 10) lies inside Panel1 rather than at the dialog's corner.
        QWidget *w = info.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), geometry);
    }

    void infoBoxCreditsAndPanel()
    {
        TInfo info(nullptr);
        auto *panel = info.findChild<QFrame *>(QStringLiteral("Panel1"));
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        auto *memo = info.findChild<QTextEdit *>(QStringLiteral("Memo1"));
        QCOMPARE(memo->parentWidget(), panel);
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->font().pixelSize(), 11);
        QVERIFY(memo->font().bold());
        const QString credits = memo->toPlainText();
        for (const char *part : {"©", "Programm:", "Gefördert"})
            QVERIFY2(credits.contains(QString::fromUtf8(part)), part);
        QCOMPARE(info.findChild<QPushButton *>(QStringLiteral("Button1"))->text(), QStringLiteral("OK"));
    }

    void infoBoxShownAgainAndAgain()
    {
        TWendmark *frame = makeFrame();
        auto *info = new TInfo(frame);
        frame->setInfoBox(info);
        QPointer<TInfo> guard(info);
        for (int round = 0; round < 2; ++round) {
            int result = -1;
            // Queued before info1Click, the timer can only fire once an event loop turns; the
            // check after info1Click needs it to fire while the box is still open.
            QTimer::singleShot(0, info, [info, &result] {
                QVERIFY(info->isVisible());
                // Single-shot, so each round's connection fires once and none piles up on the
                // dialog kept for the next round.
                connect(info, &QDialog::finished, info, [&result](int r) { result = r; }, Qt::SingleShotConnection);
                info->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
                // If clicking did not close the box, reject ends it anyway, so the round fails on
                // the result instead of waiting.
                if (info->isVisible())
                    info->reject();
            });
            frame->info1Click();
            QCOMPARE(result, int(QDialog::Accepted));
            // Runs pending deleteLater calls, so a box that deleted itself on closing would now be
            // gone and the guard null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(!guard.isNull(), "the Info box is kept for the next time");
            QVERIFY(!info->isVisible());
        }
    }

    void frameIcon()
    {
        const QIcon icon = pelarixIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        // At least one pixel in forty must be near olive: by integer division, 6 of 256 at size 16
        // and 1638 of 65536 at size 256.
        for (int s : {16, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
            // A ratio of 1.0 asks for device pixels equal to the size, so the image must be
            // exactly s by s.
            const QImage image = icon.pixmap(QSize(s, s), 1.0).toImage();
            QCOMPARE(image.size(), QSize(s, s));
            // The book's olive cover shows at every size.
            QVERIFY(countNear(image, QColor(128, 128, 0), 24) >= s * s / 40);
        }
    }
};

QTEST_MAIN(TestChooserInfoBox)
#include "test_chooser_infobox.moc"
