// The access windows' data: the book's tree and the structure diagram's groups, click areas
// and arrows, and the diagram picture drawn from them.

#include "booktree.h"
#include "diagramdata.h"
#include "diagrampicture.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using booktree::Node;

// Each private slot runs as one test in declaration order, and a slot with the suffix _data
// supplies the rows for the slot of the same name. The slots check the flat node list of booktree
// and the diagram's tables and geometry, then render the diagram and read pixels back.
class TestAccessData : public QObject {
    Q_OBJECT
private slots:
    void treeShape();
    void treeImages();
    void sectionsWithoutFigures();
    void figureReferences_data();
    void figureReferences();
    void quotedTexts();

    void clickAreas_data();
    void clickAreas();
    void areaOrderAndNames();
    void boxesLieOnTheirAreas();
    void areaAtPoint();
    void arrowsRunEdgeToEdge();
    void arrowsKeepClearOfOtherBoxesAndTitles();
    void pictureShowsBoxesAndArrows();
    void pictureCrispAtDoubleResolution();
};

namespace {

// A node's children are the following nodes one level deeper, up to the next node at its level.
QList<int> childrenOf(int index)
{
    // Children are found by scanning forward while nodes lie deeper than the start node, and only
    // those exactly one level deeper are kept. Example: a level-1 node followed by levels 2, 3, 3,
    // 2, 1 yields the two level-2 indices, and the scan stops at the next level-1 node. For the
    // root (index 0) every level-1 node is a child.
    const auto nodes = booktree::nodes();
    QList<int> out;
    for (size_t i = size_t(index) + 1; i < nodes.size() && nodes[i].level > nodes[size_t(index)].level; ++i) {
        if (nodes[i].level == nodes[size_t(index)].level + 1)
            out << int(i);
    }
    return out;
}

bool hasFigureBelow(int index)
{
    // This uses the same forward scan as childrenOf, but at any depth, so a figure anywhere in the
    // subtree counts.
    const auto nodes = booktree::nodes();
    for (size_t i = size_t(index) + 1; i < nodes.size() && nodes[i].level > nodes[size_t(index)].level; ++i) {
        if (booktree::isFigureReference(nodes[i].reference))
            return true;
    }
    return false;
}

QImage render(qreal scale)
{
    // The size is logical and multiplied by the scale. With the device pixel ratio set,
    // diagram::paint draws in the same 632 x 443 logical coordinates at every scale. The red fill
    // lets pictureShowsBoxesAndArrows prove that the picture paints its own white ground.
    QImage img(QSize(632, 443) * scale, QImage::Format_ARGB32);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::red);
    QPainter p(&img);
    diagram::paint(p);
    return img;
}

bool isDark(QRgb c)
{
    // qGray runs from 0 to 255, so only fairly black pixels pass; arrow midpoints later use the
    // looser limit 180.
    return qGray(c) < 110;
}

} // namespace

void TestAccessData::treeShape()
{
    // The list is the tree in pre-order, 1 + 9 + 16 + 38 = 64 nodes. Only index 0 may be level 0,
    // and each node is at most one level deeper than its predecessor, so the list always forms a
    // proper tree.
    const auto nodes = booktree::nodes();
    QCOMPARE(nodes.size(), size_t(64));
    QCOMPARE(nodes[0].level, 0);
    QCOMPARE(booktree::text(nodes[0]), QString("Dorvandel"));
    int perLevel[4] = {};
    int figures = 0, none = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node &n = nodes[i];
        QVERIFY(n.level >= 0 && n.level <= 3);
        if (i > 0)
            QVERIFY2(n.level >= 1 && n.level <= nodes[i - 1].level + 1, n.text);
        ++perLevel[n.level];
        // Figures must be level-3 leaves; every other node carries reference -1.
        if (booktree::isFigureReference(n.reference)) {
            ++figures;
            QCOMPARE(n.level, 3);
            QVERIFY(childrenOf(int(i)).isEmpty());
        } else {
            QCOMPARE(n.reference, -1);
        }
        if (booktree::text(n) == QLatin1String("keine Abb."))
            ++none;
    }
    QCOMPARE(perLevel[1], 9);
    QCOMPARE(perLevel[2], 16);
    QCOMPARE(perLevel[3], 38);
    QCOMPARE(figures, 33);
    QCOMPARE(none, 11);
}

void TestAccessData::treeImages()
{
    // Each node's expected image comes from its place in the tree. Figure references get the
    // figure image. The root, and any node with a figure somewhere below, get the open book.
    // Everything else, "keine Abb." leaves included, gets the closed book.
    const auto nodes = booktree::nodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node &n = nodes[i];
        const int expected = booktree::isFigureReference(n.reference) ? booktree::Figure
                             : (i == 0 || hasFigureBelow(int(i)))     ? booktree::OpenBook
                                                                      : booktree::ClosedBook;
        QVERIFY2(n.image == expected, n.text);
    }
}

void TestAccessData::sectionsWithoutFigures()
{
    const auto nodes = booktree::nodes();
    // Index 0 is skipped, so only chapters (level 1) and sections (level 2) that are not the
    // placeholder leaf are checked. Each must have children, and a section without figures holds
    // exactly one "keine Abb." leaf.
    for (size_t i = 1; i < nodes.size(); ++i) {
        if (nodes[i].level > 2 || booktree::text(nodes[i]) == QLatin1String("keine Abb."))
            continue;
        const QList<int> kids = childrenOf(int(i));
        QVERIFY2(!kids.isEmpty(), nodes[i].text);
        if (!hasFigureBelow(int(i)) && nodes[i].level == 2) {
            QCOMPARE(kids.size(), 1);
            QCOMPARE(booktree::text(nodes[size_t(kids[0])]), QString("keine Abb."));
        }
    }
    // Chapters without any section hold the leaf directly.
    for (int chapter : childrenOf(0)) {
        const QString text = booktree::text(nodes[size_t(chapter)]);
        // Chapters 3, 4 and 5 are the ones with sections; they are left to the first loop.
        if (text.startsWith('3') || text.startsWith('4') || text.startsWith('5'))
            continue;
        QCOMPARE(childrenOf(chapter).size(), 1);
        QCOMPARE(booktree::text(nodes[size_t(childrenOf(chapter)[0])]), QString("keine Abb."));
    }
}

void TestAccessData::figureReferences_data()
{
    // The references do not follow the numbering. 3.2.1 has 322 while 3.2.2 has 321, 4.4.7 and
    // 4.4.8 are swapped, and 5.2.8 has 5210. The trailing space in bare numberings such as "3.2.2
    // " keeps a prefix from also matching a longer number like 3.2.20.
    QTest::addColumn<QString>("numbering");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("section");
    QTest::newRow("3.2.1") << "3.2.1 Landnutzung nach Satellitenbild 1987" << 322 << "3.2 Datengrundlage";
    QTest::newRow("3.2.2") << "3.2.2 " << 321 << "3.2 Datengrundlage";
    QTest::newRow("4.4.1 of chapter 5")
        << "4.4.1 " << 524 << "4.4 Modul zur Übertragung aggregierter Daten in räumlich konkrete Daten";
    QTest::newRow("4.4.7") << "4.4.7 " << 447 << "4.4 Modul";
    QTest::newRow("4.4.8") << "4.4.8 " << 446 << "4.4 Modul";
    QTest::newRow("5.2.8") << "5.2.8 C-Faktor, Ausgangszustand" << 5210 << "5.2 Analyse des Ausgangszustands";
    QTest::newRow("5.3.9") << "5.3.9 Flächen über 7.5 t / ha /Jahr" << 5310 << "5.3 Szenarien";
    QTest::newRow("5.3.10") << "5.3.10 Eutrophierungsrisiko" << 5314 << "5.3 Szenarien";
}

void TestAccessData::figureReferences()
{
    QFETCH(QString, numbering);
    QFETCH(int, reference);
    QFETCH(QString, section);
    const auto nodes = booktree::nodes();
    // A second match fails the QCOMPARE, so each numbering must name exactly one node. The later
    // found > 0 also rules out the root.
    int found = -1;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (booktree::text(nodes[i]).startsWith(numbering)) {
            QCOMPARE(found, -1);
            found = int(i);
        }
    }
    QVERIFY(found > 0);
    QCOMPARE(nodes[size_t(found)].reference, reference);
    // Figures are level 3, so walking back to the nearest level-2 node reaches the enclosing
    // section.
    int parent = found - 1;
    while (nodes[size_t(parent)].level != 2)
        --parent;
    QVERIFY(booktree::text(nodes[size_t(parent)]).startsWith(section));
}

void TestAccessData::quotedTexts()
{
    QStringList quoted;
    for (const Node &n : booktree::nodes()) {
        // section(' ', 0, 0) keeps the leading numbering token, so the list compares numberings
        // rather than whole titles.
        if (booktree::text(n).contains('"'))
            quoted << booktree::text(n).section(' ', 0, 0);
    }
    QCOMPARE(quoted, QStringList({"5.3.5", "5.3.6", "5.3.7", "5.3.8", "5.3.9", "5.3.10"}));
    bool seen = false;
    // The double quotes must stay inside the text as literal characters.
    for (const Node &n : booktree::nodes())
        seen |= booktree::text(n) == QString("5.3.5 Biotopentwicklungsflächen im Szenario \"Flächenentzug\"");
    QVERIFY(seen);
}

void TestAccessData::clickAreas_data()
{
    // Labels of two-line boxes carry a newline. References are strings, and "000" appears for lw1
    // and bo5.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QStringList>("refs");
    QTest::newRow("lw1") << "lw1"
                         << "Kosten / Erlöse" << QRect(80, 43, 112, 20) << QStringList{"000"};
    QTest::newRow("ln1") << "ln1"
                         << "Landnutzungsmuster" << QRect(378, 46, 140, 21) << QStringList{"322", "442"};
    QTest::newRow("ln3") << "ln3"
                         << "C-Faktor" << QRect(377, 93, 62, 26) << QStringList{"5210"};
    QTest::newRow("bi2") << "bi2"
                         << "Gefährdungs\npotential" << QRect(491, 320, 88, 41)
                         << QStringList{"5211", "5314"};
    QTest::newRow("kl2") << "kl2"
                         << "Gebietsniederschlag" << QRect(229, 380, 134, 27) << QStringList{"421"};
    QTest::newRow("bo1") << "bo1"
                         << "N-Saldo" << QRect(75, 212, 79, 22) << QStringList{"5311", "5312", "5313"};
    QTest::newRow("bo3") << "bo3"
                         << "Bodenabtrag" << QRect(211, 277, 90, 26)
                         << QStringList{"524", "525", "526", "539"};
    QTest::newRow("bo5") << "bo5"
                         << "nFK" << QRect(154, 234, 35, 17) << QStringList{"000"};
    QTest::newRow("bo6") << "bo6"
                         << "N-Konzentration\nim Unterboden" << QRect(78, 271, 115, 40)
                         << QStringList{"521", "523", "531"};
}

void TestAccessData::clickAreas()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(QRect, rect);
    QFETCH(QStringList, refs);
    const diagram::ClickArea *area = diagram::findArea(name);
    QVERIFY(area);
    QCOMPARE(diagram::label(*area), label);
    QCOMPARE(area->rect, rect);
    QCOMPARE(diagram::references(*area), refs);
}

void TestAccessData::areaOrderAndNames()
{
    // The click areas must come in this exact order of 22 names. There must be 7 groups and 27
    // arrows, an unknown name gives null, and every area's group, stored as UTF-8 bytes, must
    // resolve to a group.
    QStringList names;
    for (const diagram::ClickArea &a : diagram::clickAreas())
        names << a.name;
    QCOMPARE(names,
             QStringList({"lw1", "lw2", "lw3", "lw4", "ln1", "ln2", "ln3", "re2", "re3", "re4", "bi1",
                          "bi2", "bi4", "kl1", "kl2", "gw1", "bo1", "bo2", "bo3", "bo4", "bo5", "bo6"}));
    QCOMPARE(diagram::groups().size(), size_t(7));
    QCOMPARE(diagram::arrows().size(), size_t(27));
    QVERIFY(!diagram::findArea("xx1"));
    for (const diagram::ClickArea &a : diagram::clickAreas())
        QVERIFY2(diagram::findGroup(QString::fromUtf8(a.group)), a.name);
}

void TestAccessData::boxesLieOnTheirAreas()
{
    for (const diagram::ClickArea &a : diagram::clickAreas()) {
        // The drawn box lies inside its click rectangle and covers its centre. Integer arithmetic
        // applies the 60% floor: lw1's 112 x 20 = 2240 needs a box of at least 1344 square pixels.
        // bo6 has two label lines and so needs a box at least 32 high within its 40.
        const QRect box = diagram::boxRect(a);
        QVERIFY2(a.rect.contains(box), a.name);
        QVERIFY2(box.contains(a.rect.center()), a.name);
        // most of the click area is the box itself
        QVERIFY2(box.width() * box.height() >= a.rect.width() * a.rect.height() * 6 / 10, a.name);
        QVERIFY2(box.height() >= 16 * diagram::labelLines(a).size(), a.name);
        const diagram::Group *g = diagram::findGroup(QString::fromUtf8(a.group));
        // The box keeps a 2-pixel margin inside its group's frame, and no two boxes overlap, which
        // later makes hit testing unambiguous.
        QVERIFY2(g->frame.adjusted(2, 2, -2, -2).contains(box), a.name);
        for (const diagram::ClickArea &b : diagram::clickAreas()) {
            if (&a != &b)
                QVERIFY2(!box.intersects(diagram::boxRect(b)), a.name);
        }
    }
}

void TestAccessData::areaAtPoint()
{
    // (85, 50) falls in lw1's rectangle 80..191 x 43..62, and (300, 400) falls in kl2's 229..362 x
    // 380..406. Hits are by the drawn box, so (200, 150) misses.
    QCOMPARE(QString(diagram::areaAt(QPoint(85, 50))->name), QString("lw1"));
    QCOMPARE(QString(diagram::areaAt(QPoint(300, 400))->name), QString("kl2"));
    QVERIFY(!diagram::areaAt(QPoint(5, 5)));
    QVERIFY(!diagram::areaAt(QPoint(200, 150))); // inside no box
    // Pointer identity is compared, so every box centre must map back to its own area.
    for (const diagram::ClickArea &a : diagram::clickAreas())
        QVERIFY2(diagram::areaAt(diagram::boxRect(a).center()) == &a, a.name);
}

void TestAccessData::arrowsRunEdgeToEdge()
{
    for (const diagram::Arrow &arrow : diagram::arrows()) {
        const QRectF from = diagram::outline(diagram::boxRect(*diagram::findArea(arrow.from)));
        const QRectF to = diagram::outline(diagram::boxRect(*diagram::findArea(arrow.to)));
        const QLineF line = diagram::arrowLine(arrow);
        const QString what = QString("%1 -> %2").arg(arrow.from, arrow.to);
        QVERIFY2(line.length() >= 10, qPrintable(what));
        // A point counts as on the border when it lies within 1 pixel of one edge and within the
        // rectangle's span, widened by 1, along the other axis. Both ends of each arrow must sit
        // on the outline of their own boxes.
        const auto onBorder = [](const QRectF &r, QPointF p) {
            const bool inX = p.x() >= r.left() - 1 && p.x() <= r.right() + 1;
            const bool inY = p.y() >= r.top() - 1 && p.y() <= r.bottom() + 1;
            const bool nearX = qAbs(p.x() - r.left()) <= 1 || qAbs(p.x() - r.right()) <= 1;
            const bool nearY = qAbs(p.y() - r.top()) <= 1 || qAbs(p.y() - r.bottom()) <= 1;
            return (inX && nearY) || (inY && nearX);
        };
        QVERIFY2(onBorder(from, line.p1()), qPrintable(what));
        QVERIFY2(onBorder(to, line.p2()), qPrintable(what));
    }
}

void TestAccessData::arrowsKeepClearOfOtherBoxesAndTitles()
{
    for (const diagram::Arrow &arrow : diagram::arrows()) {
        const QLineF line = diagram::arrowLine(arrow);
        const QString what = QString("%1 -> %2").arg(arrow.from, arrow.to);
        // Obstacles are the boxes of every other area, grown by 2 pixels on each side, plus every
        // group's title rectangle.
        QList<QRectF> obstacles;
        for (const diagram::ClickArea &a : diagram::clickAreas()) {
            if (QLatin1String(a.name) != QLatin1String(arrow.from) &&
                QLatin1String(a.name) != QLatin1String(arrow.to))
                obstacles << QRectF(diagram::boxRect(a)).adjusted(-2, -2, 2, 2);
        }
        for (const diagram::Group &g : diagram::groups())
            obstacles << diagram::titleRect(g);
        // The samples i / 100 for i from 1 to 99 leave out both ends, which touch the arrow's own
        // boxes by design.
        for (int i = 1; i < 100; ++i) {
            const QPointF p = line.pointAt(i / 100.0);
            for (const QRectF &r : obstacles)
                QVERIFY2(!r.contains(p), qPrintable(what));
        }
    }
}

void TestAccessData::pictureShowsBoxesAndArrows()
{
    const QImage img = render(1.0);
    // Both corners are white, so the picture covered the red fill.
    QCOMPARE(img.pixel(5, 5), qRgb(255, 255, 255)); // all painted, white ground
    QCOMPARE(img.pixel(620, 430), qRgb(255, 255, 255));
    for (const diagram::ClickArea &a : diagram::clickAreas()) {
        const QRect box = diagram::boxRect(a);
        // the box's four borders on the edge pixels of its rectangle
        QVERIFY2(isDark(img.pixel(box.left(), box.center().y())), a.name);
        QVERIFY2(isDark(img.pixel(box.right(), box.center().y())), a.name);
        QVERIFY2(isDark(img.pixel(box.center().x() - 3, box.top())), a.name);
        QVERIFY2(isDark(img.pixel(box.center().x() - 3, box.bottom())), a.name);
        // the label's ink in the middle of the box
        int ink = 0;
        // The inner area keeps 2 pixels away from the border, so only label ink counts, and more
        // than 20 dark pixels are required.
        for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
            for (int x = box.left() + 2; x < box.right() - 1; ++x)
                ink += isDark(img.pixel(x, y));
        QVERIFY2(ink > 20, a.name);
    }
    for (const diagram::Group &g : diagram::groups()) {
        const QRect f = g.frame;
        // Each frame is probed 5 pixels above its bottom on the left and right edges.
        QVERIFY2(isDark(img.pixel(f.left(), f.bottom() - 5)), g.title);
        QVERIFY2(isDark(img.pixel(f.right(), f.bottom() - 5)), g.title);
    }
    // the middle of every arrow is drawn
    for (const diagram::Arrow &arrow : diagram::arrows()) {
        const QPointF mid = diagram::arrowLine(arrow).pointAt(0.5);
        int dark = 0;
        // Any of the 3 x 3 pixels around the midpoint may carry the line, tested with gray below
        // 180.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                dark += qGray(img.pixel(int(mid.x()) + dx, int(mid.y()) + dy)) < 180;
        QVERIFY2(dark > 0, arrow.from);
    }
}

void TestAccessData::pictureCrispAtDoubleResolution()
{
    // Box borders are solid black device pixels at 2x, not grey smears.
    const QImage img = render(2.0);
    for (const diagram::ClickArea &a : diagram::clickAreas()) {
        const QRect box = diagram::boxRect(a);
        // At scale 2, logical column x covers device columns 2x and 2x+1. A border on logical
        // column 80 must blacken device columns 160 and 161 fully, while 162 stays white, so the
        // border is exactly one logical pixel wide.
        const int y = 2 * box.center().y();
        QCOMPARE(qGray(img.pixel(2 * box.left(), y)), 0);
        QCOMPARE(qGray(img.pixel(2 * box.left() + 1, y)), 0);
        QCOMPARE(qGray(img.pixel(2 * box.left() + 2, y)), 255);
    }
}

// QTEST_MAIN supplies main(), creates the application and runs every slot.
QTEST_MAIN(TestAccessData)
#include "test_accessdata.moc"
