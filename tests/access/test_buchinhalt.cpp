// The book contents browser TBuchinhalt.

#include "access/figurefixture.h"

#include "buchinhalt.h"
#include "layers.h"
#include "mapcontrol.h"
#include "pictview.h"
#include "wendmark.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

using accessfixture::figureOf;
using accessfixture::mapWindows;

// initTestCase builds one program folder for all tests. init and cleanup give each test function a
// fresh, shown frame holding a new browser. Messages shown during a test are caught by the
// recorder.
class TestBuchinhalt : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void longEntriesWrap();
    void treeContent();
    void rootExpandedAtStart();
    void levelButtons_data();
    void levelButtons();
    void clickSetsFigureAndFocus();
    void viewButton_data();
    void viewButton();
    void viewButtonOpensAgain();
    void doubleClick();
    void textButton_data();
    void textButton();
    void currentFigureOutlivesWindow();
    void closingClosesOwnMapsOnly();
    void logoOnWindowGround();

private:
    QTreeWidgetItem *node(const QString &textStart) const;
    int visibleNodes() const;
    void click(QTreeWidgetItem *item);
    void doubleClickAt(QTreeWidgetItem *item);

    std::unique_ptr<ProgramFolder> m_program;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<MessageRecorder> m_messages;
    TWendmark *m_frame = nullptr;
    QPointer<TBuchinhalt> m_browser;
};

void TestBuchinhalt::initTestCase()
{
    // Only 322, 321, 524 and 5310 get figures. 421 has no GeoTIFF, which doubleClick relies on.
    m_program = std::make_unique<ProgramFolder>();
    for (const char *ref : {"322", "321", "524", "5310"})
        QVERIFY(accessfixture::addFigure(*m_program, ref));
    // 20 lines for 5310; 17 lines for 321 (nothing from line 18 on); 524 has no text at all
    m_program->write("data/tifs/abb5310.txt", accessfixture::infoText("5310", 20));
    m_program->write("data/tifs/abb321.txt", accessfixture::infoText("321", 17));
    QFile::remove(m_program->path() + "/data/tifs/abb524.txt");
    // From here on, data lookups read the temporary program folder.
    datafiles::setProgramDir(m_program->path());
}

void TestBuchinhalt::init()
{
    m_messages = std::make_unique<MessageRecorder>();
    m_work = std::make_unique<QTemporaryDir>();
    // The frame must be shown and exposed before any geometry is read or mouse events are sent.
    m_frame = new TWendmark(m_work->filePath("_mbnvqunq$"));
    m_frame->resize(1000, 800);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
    m_browser = new TBuchinhalt(m_frame);
    // The figure is reset to 0 and the recorder cleared, so each test starts from the same state
    // without start-up messages.
    m_frame->setCurrentFigure(0);
    m_messages->clear();
}

void TestBuchinhalt::cleanup()
{
    // The frame is deleted before its work folder is removed.
    delete m_frame;
    m_frame = nullptr;
    m_work.reset();
    m_messages.reset();
}

QTreeWidgetItem *TestBuchinhalt::node(const QString &textStart) const
{
    // This returns the first item, in pre-order, whose text starts with the prefix, or null.
    // "keine Abb." thus finds the first such leaf.
    QTreeWidgetItemIterator it(named<QTreeWidget>(m_browser, "TreeView1"));
    for (; *it; ++it) {
        if ((*it)->text(0).startsWith(textStart))
            return *it;
    }
    return nullptr;
}

int TestBuchinhalt::visibleNodes() const
{
    // An item counts when all its ancestors are expanded, whatever the scroll position. The root
    // always counts, so root plus 9 collapsed chapters gives 10.
    int count = 0;
    QTreeWidgetItemIterator it(named<QTreeWidget>(m_browser, "TreeView1"));
    for (; *it; ++it) {
        bool shown = true;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            shown &= p->isExpanded();
        count += shown;
    }
    return count;
}

void TestBuchinhalt::click(QTreeWidgetItem *item)
{
    QTreeWidget *tree = named<QTreeWidget>(m_browser, "TreeView1");
    // A hidden item has an empty visual rectangle, so its ancestors are expanded and the item
    // scrolled into view before clicking its centre.
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

// As a user does it: press and release, then the double click and its release.
void TestBuchinhalt::doubleClickAt(QTreeWidgetItem *item)
{
    // Unlike click, this leaves ancestors alone, so the caller must expand them first.
    QTreeWidget *tree = named<QTreeWidget>(m_browser, "TreeView1");
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
}

void TestBuchinhalt::layout()
{
    TBuchinhalt *b = m_browser;
    QCOMPARE(b->caption(), QString("Buchinhalt"));
    // The client area is fixed at 632 x 453, and equal minimum and maximum sizes on the sub-window
    // mean it cannot be resized.
    QCOMPARE(b->clientSize(), QSize(632, 453));
    QCOMPARE(b->subWindow()->minimumSize(), b->subWindow()->maximumSize()); // no resizing frame
    const QSize area = m_frame->mdiArea()->viewport()->size();
    // The browser is expected centred in the MDI viewport, integer halves of the free space.
    const QPoint centred((area.width() - b->outerSize().width()) / 2,
                         (area.height() - b->outerSize().height()) / 2);
    QCOMPARE(b->position(), centred);
    QCOMPARE(b->font().pointSize(), 8);
    QCOMPARE(b->palette().color(QPalette::WindowText), QColor(128, 0, 0));

    QCOMPARE(named<QTreeWidget>(b, "TreeView1")->geometry(), QRect(0, 3, 537, 450));
    QVERIFY(named<QTreeWidget>(b, "TreeView1")->isHeaderHidden());
    QCOMPARE(named<QTreeWidget>(b, "TreeView1")->indentation(), 19);
    QCOMPARE(named<QTreeWidget>(b, "TreeView1")->font().pixelSize(), 13);
    QCOMPARE(named<QTreeWidget>(b, "TreeView1")->focusPolicy(), Qt::ClickFocus);

    const QList<QPair<QPushButton *, QRect>> buttons{
        {named<QPushButton>(b, "BitBtn1"), QRect(539, 3, 47, 52)},
        {named<QPushButton>(b, "TextBtn"), QRect(585, 3, 46, 52)},
        {named<QPushButton>(b, "minBtn"), QRect(539, 54, 47, 52)},
        {named<QPushButton>(b, "stufe1Btn"), QRect(585, 54, 46, 52)},
        {named<QPushButton>(b, "stufe2Btn"), QRect(539, 105, 47, 52)},
        {named<QPushButton>(b, "stufe3Btn"), QRect(585, 105, 46, 52)}};
    QSet<qint64> glyphs;
    // The six buttons sit in two columns of three. Each carries only an icon, no text and no tool
    // tip, and that icon must give a 64 x 64 pixmap at ratio 2.
    for (const auto &[button, geometry] : buttons) {
        QCOMPARE(button->geometry(), geometry);
        QVERIFY(button->text().isEmpty());
        QVERIFY(button->toolTip().isEmpty());
        QVERIFY(!button->icon().isNull());
        glyphs.insert(button->icon().pixmap(32).toImage().cacheKey());
        // crisp at double resolution: a pixmap of its own at 64 pixels
        QCOMPARE(button->icon().pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
    }
    QCOMPARE(named<QWidget>(b, "Image1")->geometry(), QRect(544, 287, 285, 162));
}

void TestBuchinhalt::treeContent()
{
    QTreeWidget *tree = named<QTreeWidget>(m_browser, "TreeView1");
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QString("Dorvandel"));
    QCOMPARE(root->childCount(), 9);
    int total = 0, figures = 0, none = 0;
    QTreeWidgetItemIterator it(tree);
    for (; *it; ++it) {
        ++total;
        // Items carry their reference and image kind in custom roles. Only figure nodes have
        // references above 9, every other node has -1, so ref > 9 picks out the 33 figures.
        const int ref = (*it)->data(0, TBuchinhalt::ReferenceRole).toInt();
        const int image = (*it)->data(0, TBuchinhalt::ImageRole).toInt();
        QVERIFY(!(*it)->icon(0).isNull());
        QCOMPARE((*it)->icon(0).pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
        if (ref > 9) {
            ++figures;
            QCOMPARE(image, 2);
            QCOMPARE((*it)->childCount(), 0);
        }
        if ((*it)->text(0) == QLatin1String("keine Abb.")) {
            ++none;
            QCOMPARE(image, 0);
            QCOMPARE(ref, -1);
        }
    }
    QCOMPARE(total, 64);
    QCOMPARE(figures, 33);
    QCOMPARE(none, 11);
    // Image kinds read as 1 for open book (root, 3.2), 0 for closed (3.1, chapter 1, placeholders)
    // and 2 for figure.
    QCOMPARE(root->data(0, TBuchinhalt::ImageRole).toInt(), 1);
    QCOMPARE(node("3.2 Datengrundlage")->data(0, TBuchinhalt::ImageRole).toInt(), 1);
    QCOMPARE(node("3.1 Agrarlandschaft")->data(0, TBuchinhalt::ImageRole).toInt(), 0);
    QCOMPARE(node("1 Einleitung")->data(0, TBuchinhalt::ImageRole).toInt(), 0);
    QCOMPARE(node("5.3.8")->text(0),
             QString("5.3.8 Relative Differenz Bodenabtrag beim Szenario \"Anbautechnik\""));
    QCOMPARE(node("5.3.9")->data(0, TBuchinhalt::ReferenceRole).toInt(), 5310);
    // the three node images differ
    const QImage closed = node("1 Einleitung")->icon(0).pixmap(16).toImage();
    const QImage open = root->icon(0).pixmap(16).toImage();
    const QImage figure = node("5.3.9")->icon(0).pixmap(16).toImage();
    QVERIFY(closed != open && open != figure && closed != figure);
}

void TestBuchinhalt::rootExpandedAtStart()
{
    QVERIFY(named<QTreeWidget>(m_browser, "TreeView1")->topLevelItem(0)->isExpanded());
    // 10 is the root plus its 9 chapters. Building the browser leaves the frame's figure at the 0
    // set in init.
    QCOMPARE(visibleNodes(), 10);
    QCOMPARE(m_frame->currentFigure(), 0);
}

void TestBuchinhalt::levelButtons_data()
{
    // before puts the tree into a known state. The expected counts are the running per-level
    // totals 1, 1 + 9, 1 + 9 + 16 and all 64. stufe2 after stufe3 also gives 26, so the buttons
    // collapse deeper levels as well as expanding.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("visible");
    QTest::newRow("min") << "stufe3Btn"
                         << "minBtn" << 1;
    QTest::newRow("stufe1 after all") << "stufe3Btn"
                                      << "stufe1Btn" << 10;
    QTest::newRow("stufe2") << "minBtn"
                            << "stufe2Btn" << 26;
    QTest::newRow("stufe2 after all") << "stufe3Btn"
                                      << "stufe2Btn" << 26;
    QTest::newRow("stufe3") << "minBtn"
                            << "stufe3Btn" << 64;
}

void TestBuchinhalt::levelButtons()
{
    QFETCH(QString, before);
    QFETCH(QString, button);
    QFETCH(int, visible);
    // The selection is made first so the test can show it survives being collapsed out of sight by
    // minBtn.
    click(node("4.4.7"));
    QCOMPARE(m_frame->currentFigure(), 447);
    QTreeWidgetItem *selected = named<QTreeWidget>(m_browser, "TreeView1")->currentItem();
    m_browser->findChild<QPushButton *>(before)->click();
    m_browser->findChild<QPushButton *>(button)->click();
    QCOMPARE(visibleNodes(), visible);
    QCOMPARE(named<QTreeWidget>(m_browser, "TreeView1")->currentItem(), selected);
    QCOMPARE(m_frame->currentFigure(), 447);
}

void TestBuchinhalt::clickSetsFigureAndFocus()
{
    m_browser->activate();
    // A figure click sets its reference, 5.2.8 giving 5210, and moves focus to the view button. A
    // section click sets -1.
    click(node("5.2.8"));
    QCOMPARE(m_frame->currentFigure(), 5210);
    QCOMPARE(QApplication::focusWidget(), named<QPushButton>(m_browser, "BitBtn1"));
    click(node("5.2 Analyse"));
    QCOMPARE(m_frame->currentFigure(), -1);
    // a right click selects the node under the mouse too
    QTreeWidget *tree = named<QTreeWidget>(m_browser, "TreeView1");
    QTreeWidgetItem *other = node("5.2.9");
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(other).center());
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{other});
    // the selection stays visible without the focus
    QCOMPARE(tree->palette().color(QPalette::Inactive, QPalette::Highlight),
             tree->palette().color(QPalette::Active, QPalette::Highlight));
}

void TestBuchinhalt::viewButton_data()
{
    // An empty opened means no window and no message may appear.
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("opened");
    QTest::newRow("section") << "3.2 Datengrundlage"
                             << "";
    QTest::newRow("no figure leaf") << "keine Abb."
                                    << "";
    QTest::newRow("3.2.1") << "3.2.1 Landnutzung nach Satellitenbild 1987"
                           << "322";
    QTest::newRow("4.4.1") << "4.4.1"
                           << "524";
}

void TestBuchinhalt::viewButton()
{
    QFETCH(QString, clicked);
    QFETCH(QString, opened);
    click(node(clicked));
    // The frame's map count must rise by exactly one, and the new window must belong to this
    // browser. Its last layer is the figure's GeoTIFF, and 4.4.1 opens abb524.tif even though its
    // text file was removed.
    const quint16 before = m_frame->mapCount();
    named<QPushButton>(m_browser, "BitBtn1")->click();
    const QList<TPictView *> maps = mapWindows(m_frame);
    if (opened.isEmpty()) {
        QVERIFY(maps.isEmpty());
        QVERIFY(m_messages->seen.isEmpty());
        return;
    }
    QCOMPARE(maps.size(), 1);
    QCOMPARE(maps[0]->owner(), m_browser.data());
    QCOMPARE(m_frame->mapCount(), before + 1);
    const QString layerFile = maps[0]->map()->layers().at(maps[0]->map()->layers().count() - 1)->file();
    QVERIFY2(layerFile.endsWith("/abb" + opened + ".tif"), qPrintable(layerFile));
}

void TestBuchinhalt::viewButtonOpensAgain()
{
    click(node("3.2.1"));
    // Space and Return each press the button, and each press opens another window even for the
    // same figure.
    QTest::keyClick(named<QPushButton>(m_browser, "BitBtn1"), Qt::Key_Space);
    QTest::keyClick(named<QPushButton>(m_browser, "BitBtn1"), Qt::Key_Return);
    const QList<TPictView *> maps = mapWindows(m_frame);
    QCOMPARE(maps.size(), 2);
    QCOMPARE(figureOf(maps[0]), QString("322"));
    QCOMPARE(figureOf(maps[1]), QString("322"));
    // Front-most comes first, so the newer window sits 30 pixels right and down of the earlier
    // one.
    QCOMPARE(maps[0]->position() - maps[1]->position(), QPoint(30, 30));
}

void TestBuchinhalt::doubleClick()
{
    // a chapter only opens or closes
    QTreeWidgetItem *chapter = node("4 Entwicklung");
    // A chapter starts collapsed. Double clicks toggle it, select it (figure -1) and open no map.
    QVERIFY(!chapter->isExpanded());
    doubleClickAt(chapter);
    QVERIFY(chapter->isExpanded());
    QCOMPARE(m_frame->currentFigure(), -1);
    doubleClickAt(chapter);
    QVERIFY(!chapter->isExpanded());
    QVERIFY(mapWindows(m_frame).isEmpty());
    // a figure leaf opens its map
    QTreeWidgetItem *leaf = node("4.2.1");
    // doubleClickAt does not expand ancestors, so the leaf's section and chapter are opened here.
    leaf->parent()->setExpanded(true);
    leaf->parent()->parent()->setExpanded(true);
    doubleClickAt(leaf);
    QCOMPARE(m_frame->currentFigure(), 421);
    QCOMPARE(mapWindows(m_frame).size(), 1);
    // With abb421.tif absent, the window still opens and reports the missing figure once.
    QCOMPARE(m_messages->texts(), QStringList{"Abbildung noch nicht eingefügt!"}); // no abb421.tif here
}

void TestBuchinhalt::textButton_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("5.3.9 reads abb5310.txt") << "5.3.9" << int(messages::Kind::Plain) << "Z18Z19Z20";
    QTest::newRow("17 lines") << "3.2.2" << int(messages::Kind::Plain) << "";
    QTest::newRow("25 lines") << "3.2.1" << int(messages::Kind::Plain) << "Z18Z19Z20Z21Z22Z23Z24Z25";
    QTest::newRow("missing") << "4.4.1" << int(messages::Kind::Information)
                             << "Textinformation noch nicht erstellt!";
    QTest::newRow("not a figure") << "3.2 Datengrundlage" << -1 << "";
}

void TestBuchinhalt::textButton()
{
    QFETCH(QString, clicked);
    QFETCH(int, kind);
    QFETCH(QString, text);
    click(node(clicked));
    named<QPushButton>(m_browser, "TextBtn")->click();
    if (kind < 0) {
        QVERIFY(m_messages->seen.isEmpty());
        return;
    }
    // A figure's text button shows exactly one message and opens no map window.
    QCOMPARE(m_messages->seen.size(), 1);
    QCOMPARE(int(m_messages->seen[0].kind), kind);
    QCOMPARE(m_messages->seen[0].text, text);
    QVERIFY(mapWindows(m_frame).isEmpty());
}

void TestBuchinhalt::currentFigureOutlivesWindow()
{
    click(node("3.2.1"));
    // closeForm deletes the window later, so QTRY waits until the guarded pointer clears.
    m_browser->closeForm();
    QTRY_VERIFY(m_browser.isNull());
    QCOMPARE(m_frame->currentFigure(), 322);
    // A new browser starts from the figure the frame still holds, so the view button opens 322
    // without another click.
    m_browser = new TBuchinhalt(m_frame);
    QCOMPARE(m_frame->currentFigure(), 322);
    named<QPushButton>(m_browser, "BitBtn1")->click();
    QCOMPARE(mapWindows(m_frame).size(), 1);
    QCOMPARE(figureOf(mapWindows(m_frame)[0]), QString("322"));
}

void TestBuchinhalt::closingClosesOwnMapsOnly()
{
    // The window passed nullptr as owner is not the browser's, and closing the browser must leave
    // it open.
    auto *other = new TPictView(m_frame, nullptr);
    other->ShowFigure("321");
    click(node("3.2.1"));
    for (int i = 0; i < 3; ++i)
        named<QPushButton>(m_browser, "BitBtn1")->click();
    QCOMPARE(mapWindows(m_frame).size(), 4);
    QCOMPARE(m_frame->mapCount(), 4);
    const int left = m_frame->cascLeft();
    m_browser->closeForm();
    QTRY_VERIFY(m_browser.isNull());
    QTRY_COMPARE(mapWindows(m_frame).size(), 1);
    QCOMPARE(mapWindows(m_frame)[0], other);
    // their close handling ran
    QCOMPARE(m_frame->mapCount(), 1);
    // The cascade offset steps back 90, 30 for each of the three closed windows.
    QCOMPARE(m_frame->cascLeft(), left - 90);
}

// All levels shown, every entry is read whole within the window's width: long titles wrap
// onto a second line instead of running past the edge.
void TestBuchinhalt::longEntriesWrap()
{
    // A real mouse click expands every level, and processEvents lets the layout settle before rows
    // are measured.
    QTest::mouseClick(named<QPushButton>(m_browser, "stufe3Btn"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QTreeWidget *tree = named<QTreeWidget>(m_browser, "TreeView1");
    QVERIFY(tree->horizontalScrollBar()->maximum() == 0 || !tree->horizontalScrollBar()->isVisible());
    const QFontMetrics fm(tree->font());
    int wrapped = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        tree->scrollToItem(item);
        const QRect row = tree->visualItemRect(item);
        QVERIFY2(row.right() < tree->viewport()->width(), qPrintable(item->text(0)));
        // The text beside its 16-pixel image, with the margins the style keeps around both.
        const int textWidth = row.width() - tree->iconSize().width() - 12;
        const QRect needed =
            fm.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, item->text(0));
        QVERIFY2(needed.width() <= textWidth && needed.height() <= row.height(),
                 qPrintable(QStringLiteral("%1: %2 x %3 in %4 x %5")
                                .arg(item->text(0))
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(textWidth)
                                .arg(row.height())));
        // A row taller than one text line plus 8 pixels counts as wrapped.
        wrapped += row.height() > fm.height() + 8;
    }
    QVERIFY(wrapped > 0); // the longest titles take two lines
}

void TestBuchinhalt::logoOnWindowGround()
{
    // Expanding all, selecting 3.2.1 and scrolling to the top fixes the tree's state before the
    // grab.
    named<QPushButton>(m_browser, "stufe3Btn")->click();
    click(node("3.2.1"));
    named<QTreeWidget>(m_browser, "TreeView1")->scrollToTop();
    QCoreApplication::processEvents();
    const QImage shot = m_browser->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // grab returns device pixels, so sizes and sample points are scaled by the ratio.
    QCOMPARE(shot.size(), QSize(632, 453) * dpr);
    // the logo shows at the lower right, on the plain window ground
    QVERIFY(shot.pixel(QPoint(590, 330) * dpr) != shot.pixel(QPoint(570, 200) * dpr));
}

// QTEST_MAIN supplies main(), creates the application and runs every slot.
QTEST_MAIN(TestBuchinhalt)
#include "test_buchinhalt.moc"
