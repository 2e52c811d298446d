// The print-out as a reader holds it: printed into a PDF file and read back with
// pdftotext -bbox, every word's box on its page and none on top of another.

#include "../common/framefixture.h"
#include "../common/testsupport.h"

#include "mapcontrol.h"
#include "mapoutput.h"
#include "pictview.h"
#include "wendmark.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// One word as pdftotext reports it: page is 1-based because readBack stamps each word with the
// number of page tags seen so far, and box is in the page's own units, with y growing down the
// page.
struct Word {
    int page;
    QRectF box;
    QString text;
};

struct ReadBack {
    QList<QSizeF> pages;
    QList<Word> words;
};

// Runs pdftotext -bbox with "-" as the output, so its HTML arrives on stdout. If the tool does not
// finish within 30 s, the result is empty, and the caller's page-count check then fails instead of
// hanging.
ReadBack readBack(const QString &pdf)
{
    ReadBack out;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return out;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression page(QString::fromLatin1(R"x(<page width="([\d.]+)" height="([\d.]+)">)x"));
    static const QRegularExpression word(
        QString::fromLatin1(R"x(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)x"));
    // One alternation keeps pages and words in document order. Captures are numbered across both
    // halves: 1–2 belong to a page tag and 3–7 to a word, so a non-empty capture 1 marks a page.
    static const QRegularExpression either(page.pattern() + QLatin1Char('|') + word.pattern());
    for (auto it = either.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            out.pages.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
        } else {
            const QRectF box(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                             QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()));
            QString text = m.captured(7);
            // Turns pdftotext's entity escapes back into characters, so a caption with quotes,
            // such as "Anbautechnik", compares equal to the text that was printed.
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            // Words are numbered by the pages list's current size, so words after the first page
            // tag get 1 and any word before a page tag would get 0.
            out.words.append({int(out.pages.size()), box, text});
        }
    }
    return out;
}

// The printed words in the order of the lines, without the blanks between them.
QString joined(const QList<Word> &words)
{
    // Word texts carry no blanks, so the result can only be compared with a string passed through
    // withoutBlanks.
    QString s;
    for (const Word &w : words)
        s += w.text;
    return s;
}

QString withoutBlanks(QString s)
{
    // Strips every whitespace character, newlines included. Line breaks in title or info, or
    // wherever the printout wraps, therefore do not affect the comparison.
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

} // namespace

class TestPrintout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void textPageReadsBack_data();
    void textPageReadsBack();
    void windowPrintsBothPages();

private:
    std::unique_ptr<FrameFixture> m_fx;
};

// QSKIP here skips the current test function when pdftotext is not on the PATH. Each test
// otherwise gets a fresh FrameFixture, which cleanup destroys before the next test starts.
void TestPrintout::init()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    FrameFixture::Options options;
    options.workName = QStringLiteral("_mbnvqunq$");
    m_fx = std::make_unique<FrameFixture>(options);
}

void TestPrintout::cleanup()
{
    m_fx.reset();
}

// The rows cover a portrait figure with umlauts and multi-line info, a landscape page, and a
// caption longer than a portrait line. The last row's title holds a 60-character word with no gap,
// so wrapping must still keep every box on the page.
void TestPrintout::textPageReadsBack_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::newRow("a figure")
        << "Abb. CD.4.4.2 Rasterorientiertes Modell der landwirtschaftlichen Nutzung"
        << "Rasterorientiertes Modell\nder landwirtschaftlichen\nNutzung\nAusgangszustand\n"
        << "Acker 61 %\nGrünland 23 %\nWald 12 %" << QPageLayout::Portrait;
    QTest::newRow("landscape") << "Abb. CD.5.3.1 Wirkung N-Steuer"
                               << "1\n2\n3\n4\n5"
                               << "1\n2\n3" << QPageLayout::Landscape;
    QTest::newRow("long lines")
        << QStringLiteral(
               "Abb. CD.5.3.9 Flächen über 7.5 t / ha /Jahr beim Szenario \"Anbautechnik\" mit einer "
               "Überschrift, die länger ist als jede Zeile einer Seite im Hochformat es sein kann")
        << QStringLiteral("Ein Titel mit einem Wort ohne Lücke: %1\nzweite Zeile")
               .arg(QString(60, QLatin1Char('x')))
        << "Info" << QPageLayout::Portrait;
}

void TestPrintout::textPageReadsBack()
{
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(QString, info);
    QFETCH(QPageLayout::Orientation, orientation);

    QWidget window;
    window.resize(633, 452);
    mapcontrol::MapControl map(&window);
    map.setGeometry(0, 34, 416, 416);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(orientation);
    const QString pdf = m_fx->folder().filePath(QStringLiteral("druck.pdf"));
    printer.setOutputFileName(pdf);
    // Only the first of the two pages is examined. Its words must lie inside the page, must not
    // overlap each other, must spell the expected text and must run in reading order.
    mapoutput::print(printer, &window, &map, {caption, title, info});

    const ReadBack back = readBack(pdf);
    QCOMPARE(back.pages.size(), 2);
    QList<Word> first;
    for (const Word &w : back.words) {
        if (w.page == 1)
            first.append(w);
    }
    QVERIFY(!first.isEmpty());
    const QRectF page(QPointF(0, 0), back.pages.first());
    for (int i = 0; i < first.size(); ++i) {
        QVERIFY2(page.contains(first[i].box), qPrintable(first[i].text));
        for (int j = i + 1; j < first.size(); ++j) {
            // Boxes of neighbouring words may touch; they must not overlap.
            const QRectF both = first[i].box.intersected(first[j].box);
            // intersected gives an empty rectangle for disjoint boxes, so width or height is 0
            // there. Edge-to-edge neighbours stay under the 0.5 tolerance, while a real overlap
            // exceeds it in both directions.
            QVERIFY2(both.width() < 0.5 || both.height() < 0.5,
                     qPrintable(first[i].text + QStringLiteral(" / ") + first[j].text));
        }
    }
    // The Part's order and texts, line by line down the page.
    const QString expected = withoutBlanks(
        caption + QStringLiteral(" aus") +
        QStringLiteral("R. Brandeis / F. Hollerbach / M. Quast-Lindemann / T. Okonek (Hrsg.):") +
        QStringLiteral("Dorvandel") + title + info);
    QCOMPARE(joined(first), expected);
    // An editor's initial stays on the line of the name, wherever the line breaks.
    static const QRegularExpression initial(QStringLiteral("^\\p{Lu}\\.$"));
    for (int i = 0; i + 1 < first.size(); ++i) {
        if (initial.match(first[i].text).hasMatch())
            QVERIFY2(std::abs(first[i + 1].box.top() - first[i].box.top()) < 1.0,
                     qPrintable(first[i].text + QLatin1Char(' ') + first[i + 1].text));
    }
    // Within a line, words must move right. At a line change, the new top must lie below the
    // previous word's bottom, with 0.5 of slack, so text never climbs back up the page.
    for (int i = 1; i < first.size(); ++i) {
        const bool sameLine = std::abs(first[i].box.top() - first[i - 1].box.top()) < 1.0;
        QVERIFY(sameLine ? first[i].box.left() > first[i - 1].box.left()
                         : first[i].box.top() > first[i - 1].box.bottom() - 0.5);
    }
}

void TestPrintout::windowPrintsBothPages()
{
    // Unlike the other test, this one prints through the view's own printOn. It checks only the
    // first page's start (caption plus " aus") and its end (title plus info), not the text between
    // them.
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure(QStringLiteral("442"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = m_fx->folder().filePath(QStringLiteral("karte.pdf"));
    printer.setOutputFileName(pdf);
    w->printOn(printer);
    const ReadBack back = readBack(pdf);
    QCOMPARE(back.pages.size(), 2);
    QList<Word> first;
    for (const Word &word : back.words) {
        if (word.page == 1)
            first.append(word);
    }
    QVERIFY(joined(first).startsWith(withoutBlanks(w->caption() + QStringLiteral(" aus"))));
    QVERIFY(joined(first).endsWith(withoutBlanks(w->titleText() + w->infoText())));
}

QTEST_MAIN(TestPrintout)
#include "test_printout.moc"
