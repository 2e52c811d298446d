/*
 * Opens each of the four economics tables from the demo data in its own window and checks that the
 * table fits the text view's width. Each data row builds a fresh fixture and table window,
 * measures the document's layout against the viewport width, and deletes the window at the end.
 * When PELARIX_EXPECT_DPI is set, initTestCase first checks that the run really has that logical
 * DPI. The whole class is skipped when the demo data is missing.
 */
#include "scenariofixture.h"

#include "datafiles.h"
#include "oekotab.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

// The demo data's economics tables in their window: the whole width shows without sideways
// scrolling. CTest runs this at 96 and at 120 dpi (PELARIX_EXPECT_DPI names the one meant).
class TestOekotab : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Without the demo tables there is nothing to lay out, so the whole class is skipped.
        if (!QFile::exists(demoDataDir() + "/gams/gamsAusg.rtf"))
            QSKIP("no demo data");
        datafiles::setProgramDir(buildDir());
        const QByteArray dpi = qgetenv("PELARIX_EXPECT_DPI");
        // Guards against a run at the wrong DPI: a widget's logical DPI must equal the environment
        // value, e.g. 96 or 120.
        if (!dpi.isEmpty())
            QCOMPARE(QWidget().logicalDpiY(), dpi.toInt());
    }

    void wholeWidth_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *t : {"gamsAusg", "gamsPerg", "gamsFerg", "gamsTerg"})
            QTest::newRow(t) << t;
    }

    void wholeWidth()
    {
        QFETCH(QString, table);
        ScenarioFixture fx;
        // Built with no owner and deleted by hand at the end, so each row starts from a new
        // window.
        auto *t = new Toekotab(fx.frame, nullptr);
        t->ShowTable(table);
        // Loading the table must show no message box.
        QVERIFY(fx.messages.texts().isEmpty());
        ScenarioFixture::settle();
        QTextEdit *e = named<QTextEdit>(t, "ErgRtf");
        // Sizes scale with DPI against 120: at 96 dpi f is 0.8, so the window is 547 by 314
        // (684·0.8 rounds to 547, 393·0.8 to 314).
        const double f = t->logicalDpiY() / 120.0;
        QCOMPARE(t->outerSize(), QSize(qRound(684 * f), qRound(393 * f)));
        QTextDocument *doc = e->document();
        // Lets the document settle on its own width before the widths below are measured.
        doc->adjustSize();
        const int viewport = e->viewport()->width();
        QVERIFY2(doc->documentLayout()->documentSize().width() <= viewport,
                 qPrintable(QString("%1 wider than %2")
                                .arg(doc->documentLayout()->documentSize().width())
                                .arg(viewport)));
        QVERIFY2(doc->idealWidth() <= viewport,
                 qPrintable(QString("%1 > %2").arg(doc->idealWidth()).arg(viewport)));
        // A horizontal scroll bar range of 0 means there is nothing to scroll sideways.
        QCOMPARE(e->horizontalScrollBar()->maximum(), 0);
        // Scrolling down stays.
        QCOMPARE(e->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Every cell's text fits its cell: no line of the document reaches past the viewport.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            // Empty blocks have no text that could overflow.
            if (b.text().isEmpty())
                continue;
            const QRectF r = doc->documentLayout()->blockBoundingRect(b);
            QVERIFY2(r.right() <= viewport,
                     qPrintable(QString("%1: %2 > %3").arg(b.text()).arg(r.right()).arg(viewport)));
            // Each laid-out line's natural width, measured from the block's left edge, may pass
            // the block's right edge by at most half a pixel of rounding.
            for (int k = 0; b.layout() && k < b.layout()->lineCount(); ++k)
                QVERIFY2(r.left() + b.layout()->lineAt(k).naturalTextWidth() <= r.right() + 0.5,
                         qPrintable(b.text()));
        }
        delete t;
    }
};

QTEST_MAIN(TestOekotab)
#include "test_oekotab.moc"
