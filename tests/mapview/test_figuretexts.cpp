// What a reader sees of the demo figures in their map windows: descriptions that keep numbers
// with their units at the window's width, the page "Flächen" of a figure with ten classes at
// the window's normal size, and a pale class picked out so that it stands out.

#include "../common/framefixture.h"
#include "../common/testsupport.h"

#include "classareas.h"
#include "classpick.h"
#include "imagelayer.h"
#include "layers.h"
#include "mapcontrol.h"
#include "mapreading.h"
#include "pictview.h"
#include "wendmark.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QLabel>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>

class TestFigureTexts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void descriptionsKeepUnits_data();
    void descriptionsKeepUnits();
    void areasPageOfTenClasses();
    void paleClassStandsOut_data();
    void paleClassStandsOut();

private:
    TPictView *open(const QString &ref);
    std::unique_ptr<FrameFixture> m_fx;
};

void TestFigureTexts::init()
{
    m_fx = std::make_unique<FrameFixture>();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->frame()));
}

void TestFigureTexts::cleanup()
{
    m_fx.reset();
}

TPictView *TestFigureTexts::open(const QString &ref)
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure(ref);
    return w;
}

void TestFigureTexts::descriptionsKeepUnits_data()
{
    QTest::addColumn<QString>("ref");
    const QStringList files =
        QDir(demoDataDir() + QStringLiteral("/tifs")).entryList({QStringLiteral("abb*.txt")}, QDir::Files);
    QVERIFY(files.size() > 30);
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << f.mid(3, f.size() - 7);
}

// Each figure's description, laid out in the window's text box at the window's normal width:
// no line ends inside a number and its unit, inside "Abb. CD.x.y.z", after an initial or
// after the "/" of a unit.
void TestFigureTexts::descriptionsKeepUnits()
{
    QFETCH(QString, ref);
    TPictView *w = open(ref);
    QVERIFY(m_fx->messages().seen.isEmpty());
    QTextEdit *box = w->descriptionBox();
    QVERIFY(box->isVisible() || w->isVisible());
    QTextDocument *doc = box->document();
    doc->setTextWidth(box->viewport()->width());
    doc->documentLayout(); // laid out for that width

    static const QRegularExpression unitAtStart(
        QStringLiteral("^(%|(kg|t|ha|mg|GV|m|km|mm|Prozent|Jahre?)(?![\\p{L}\\d])|N/)"));
    static const QRegularExpression numberAtEnd(QStringLiteral("\\d[\\d,.]*$"));
    static const QRegularExpression initialAtEnd(QStringLiteral("(^|\\s)\\p{Lu}\\.$"));
    static const QRegularExpression unitSlashAtEnd(QStringLiteral("(^|[\\s\\d])[\\p{L}]{1,4}/$"));
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout *layout = b.layout();
        const QString text = b.text();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i), next = layout->lineAt(i + 1);
            const QString end = text.mid(line.textStart(), line.textLength()).trimmed();
            const QString start = text.mid(next.textStart(), next.textLength()).trimmed();
            const QString where = QStringLiteral("%1: \"%2\" / \"%3\"").arg(ref, end.right(20), start.left(20));
            QVERIFY2(!(numberAtEnd.match(end).hasMatch() && unitAtStart.match(start).hasMatch()),
                     qPrintable(where));
            QVERIFY2(!end.endsWith(QStringLiteral("CD.")) && !end.endsWith(QStringLiteral("Abb.")),
                     qPrintable(where));
            QVERIFY2(!initialAtEnd.match(end).hasMatch(), qPrintable(where));
            QVERIFY2(!unitSlashAtEnd.match(end).hasMatch(), qPrintable(where));
            ++lines;
        }
    }
    QVERIFY(lines > 0 || doc->toPlainText().trimmed().isEmpty());
    // What the data wrote stays as it was, apart from the marks that keep units together.
    QVERIFY(!w->descriptionText().contains(QChar(0x2060)));
}

// "Bodenabtrag Ausgangszustand, ohne Mulchsaat" has ten classes: at the window's normal size
// the page shows every value apart from its neighbour and the note under the table whole.
void TestFigureTexts::areasPageOfTenClasses()
{
    TPictView *w = open(QStringLiteral("525"));
    QCOMPARE(w->legendCount(), 10);
    auto *pages = w->findChild<QTabWidget *>();
    QVERIFY(pages);
    // The reader clicks the tab.
    QTabBar *tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    ClassAreaView *view = w->reading()->areaView();
    QTRY_VERIFY(view->isVisible());
    QTRY_VERIFY(!view->areas().whole.hectares.empty());

    // A very small share beside a large area, as "Siedlung" or a narrow class shows it.
    ClassAreas areas = view->areas();
    areas.whole.shares[1] = 0.0004;
    areas.whole.hectares[1] = 12.0;
    areas.extent.shares[2] = 0.0004;
    areas.extent.hectares[2] = 1234.5;
    view->setAreas(areas);
    const QFontMetrics fm(view->valueFont());
    const int blank = fm.horizontalAdvance(QLatin1Char(' '));
    bool sawSmall = false;
    for (int row = 0; row < 10; ++row) {
        const QStringList texts = view->rowTexts(row);
        QCOMPARE(texts.size(), 4);
        for (int col = 0; col < 2; ++col) {
            // Areas and shares are right-aligned in their places.
            const QRect area = view->valueRect(row, 2 * col), share = view->valueRect(row, 2 * col + 1);
            const int areaEnd = area.right() + 1;
            const int shareStart = share.right() + 1 - fm.horizontalAdvance(texts[2 * col + 1]);
            QVERIFY2(shareStart - areaEnd >= std::max(2, blank),
                     qPrintable(QStringLiteral("%1%2: %3 px").arg(texts[2 * col], texts[2 * col + 1])
                                    .arg(shareStart - areaEnd)));
            sawSmall |= texts[2 * col + 1].startsWith(QLatin1Char('<'));
        }
    }
    QVERIFY(sawSmall);

    // The note under the table: scrolled to, it shows whole.
    auto *note = view->findChild<QLabel *>(QStringLiteral("flaechenHinweis"));
    QVERIFY(note);
    auto *scroll = qobject_cast<QScrollArea *>(view->parentWidget()->parentWidget());
    QVERIFY(scroll);
    QVERIFY(!note->text().isEmpty());
    QVERIFY2(note->height() >= note->heightForWidth(note->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(note->height()).arg(note->heightForWidth(note->width()))));
    QVERIFY2(note->geometry().bottom() < view->height(),
             qPrintable(QStringLiteral("note %1..%2, page %3 high, viewport %4")
                            .arg(note->y()).arg(note->geometry().bottom()).arg(view->height())
                            .arg(scroll->viewport()->height())));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QRect shown = QRect(note->mapTo(scroll->viewport(), QPoint(0, 0)), note->size());
    QVERIFY2(scroll->viewport()->rect().contains(shown),
             qPrintable(QStringLiteral("note at %1,%2 %3x%4 in %5x%6")
                            .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                            .arg(scroll->viewport()->width()).arg(scroll->viewport()->height())));
}

void TestFigureTexts::paleClassStandsOut_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("legendText");
    QTest::newRow("Wald, Grünland on 525") << "525" << "Wald, Grünland";
    QTest::newRow("Raps on 442") << "442" << "Raps";
    QTest::newRow("a strong colour on 525") << "525" << "über 25 t/ha";
}

// The reader clicks a class on "Legende": its cells differ clearly from all others.
void TestFigureTexts::paleClassStandsOut()
{
    QFETCH(QString, ref);
    QFETCH(QString, legendText);
    TPictView *w = open(ref);
    w->showPage(TPictView::Page::Legend);
    int item = -1;
    for (int i = 0; i < w->legendCount(); ++i) {
        if (w->legendItem(i).text.trimmed() == legendText)
            item = i;
    }
    QVERIFY(item >= 0);
    QLabel *label = w->findChild<QLabel *>(QStringLiteral("legtxt%1").arg(item + 1));
    QVERIFY(label && label->isVisible());
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, label->height() / 2));
    QCOMPARE(w->reading()->picked(), QList<int>{item + 1});

    const QImage image = w->map()->currentImage().convertToFormat(QImage::Format_RGB32);
    const mapcontrol::ImageLayer *layer = w->reading()->imageLayer();
    QVERIFY(layer);
    const qreal dpr = image.devicePixelRatio();
    std::optional<QColor> picked, other;
    for (int y = 2; y < w->map()->height() - 2 && !(picked && other); ++y) {
        for (int x = 2; x < w->map()->width() - 2 && !(picked && other); ++x) {
            const QPointF at = w->map()->toMapPoint(x + 0.5, y + 0.5);
            const std::optional<int> v = layer->valueAt(at.x(), at.y());
            if (!v)
                continue;
            // Away from cell edges and from the boundary line: the same value all around.
            bool same = true;
            for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
                const QPointF n = w->map()->toMapPoint(x + d.x() + 0.5, y + d.y() + 0.5);
                same &= layer->valueAt(n.x(), n.y()) == v;
            }
            // Nor under an orientation line: the same colour all around.
            const QRgb here = image.pixel(int(x * dpr), int(y * dpr));
            for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
                same &= image.pixel(int((x + d.x()) * dpr), int((y + d.y()) * dpr)) == here;
            if (!same)
                continue;
            const QColor c = QColor(here);
            if (*v == item + 1 && !picked)
                picked = c;
            else if (*v != item + 1 && !other)
                other = c;
        }
    }
    QVERIFY(picked && other);
    QVERIFY2(classpick::contrast(*picked, *other) >= 2.5,
             qPrintable(QStringLiteral("%1 on %2: %3").arg(picked->name(), other->name())
                            .arg(classpick::contrast(*picked, *other))));
}

QTEST_MAIN(TestFigureTexts)
#include "test_figuretexts.moc"
