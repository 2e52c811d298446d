// The two numberings of a figure, as a reader meets them with the demo data: the book's
// section number in the contents tree and the CD reference on the map window's caption.

#include "../common/testsupport.h"

#include "booktree.h"
#include "buchinhalt.h"
#include "pictview.h"
#include "wendmark.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

class TestFigureNumbers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cdNumbers_data();
    void cdNumbers();
    void everyNodeNamesBothNumbers();
    void helpNamesFiguresAsCaptions();

private:
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<MessageRecorder> m_messages;
    TWendmark *m_frame = nullptr;
};

void TestFigureNumbers::init()
{
    datafiles::setProgramDir(buildDir());
    m_messages = std::make_unique<MessageRecorder>();
    m_work = std::make_unique<QTemporaryDir>();
    m_frame = new TWendmark(m_work->filePath("_mbnvqunq$"));
    m_frame->resize(1200, 900);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
}

void TestFigureNumbers::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
    m_work.reset();
    m_messages.reset();
}

void TestFigureNumbers::cdNumbers_data()
{
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("cd");
    QTest::addColumn<QString>("book");
    QTest::newRow("322") << 322 << "3.2.2" << "3.2.1";
    QTest::newRow("chapter 5 in section 4.4") << 525 << "5.2.5" << "4.4.2";
    QTest::newRow("four digits") << 5210 << "5.2.10" << "5.2.8";
    QTest::newRow("not in the book") << 1 << "" << "";
    QTest::newRow("a result map") << 539 << "5.3.9" << "5.3.8";
}

void TestFigureNumbers::cdNumbers()
{
    QFETCH(int, reference);
    QFETCH(QString, cd);
    QFETCH(QString, book);
    QCOMPARE(booktree::cdNumber(reference), cd);
    QCOMPARE(booktree::bookNumber(reference), book);
}

// For every figure of the tree: its tooltip names the CD reference, and the map window it
// opens carries that reference on its caption and names the book's number on "Info".
void TestFigureNumbers::everyNodeNamesBothNumbers()
{
    auto *browser = new TBuchinhalt(m_frame);
    QTreeWidget *tree = named<QTreeWidget>(browser, "TreeView1");
    browser->stufe3BtnClick();
    int figures = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const int reference = item->data(0, TBuchinhalt::ReferenceRole).toInt();
        if (!booktree::isFigureReference(reference))
            continue;
        ++figures;
        const QString book = item->text(0).section(QLatin1Char(' '), 0, 0);
        const QString cd = booktree::cdNumber(reference);
        const QString nb(QChar(0x00A0));
        QCOMPARE(item->toolTip(0), QStringLiteral("Abb.") + nb + QStringLiteral("CD.") + cd +
                                       QStringLiteral(" (im Buch: ") + book + QLatin1Char(')'));

        // The reader clicks the node and the view button.
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        QTest::mouseClick(named<QPushButton>(browser, "BitBtn1"), Qt::LeftButton);
        TPictView *map = nullptr;
        for (MdiForm *f : m_frame->childForms()) {
            if (auto *v = qobject_cast<TPictView *>(f); v && !map)
                map = v;
        }
        QVERIFY2(map, qPrintable(item->text(0)));
        QVERIFY2(map->caption().startsWith(QStringLiteral("Abb. CD.") + cd + QLatin1Char(' ')),
                 qPrintable(map->caption() + QStringLiteral(" for ") + item->text(0)));
        QCOMPARE(map->figureNumbersText(),
                 QStringLiteral("Abb.") + nb + QStringLiteral("CD.") + cd + QStringLiteral(", im Buch: ") + book);
        QPointer<TPictView> gone(map);
        map->closeForm();
        QTRY_VERIFY(!gone);
    }
    QCOMPARE(figures, 33);
    QVERIFY(m_messages->seen.isEmpty());
}

// The help's figure references are written as the captions are ("Abb. CD.5.2.5"), each names
// a figure that exists, and a title beside it is that figure's.
void TestFigureNumbers::helpNamesFiguresAsCaptions()
{
    QFile file(buildDir() + QStringLiteral("/pelarix.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll()).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    QVERIFY(!QRegularExpression(QStringLiteral("CD\\.\\s+\\d")).match(html).hasMatch());
    static const QRegularExpression ref(QStringLiteral("Abb\\.\\s+CD\\.(\\d)\\.(\\d)\\.(\\d+)(,?\\s+([\\p{L}-]+))?"));
    int seen = 0;
    for (auto it = ref.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString number = m.captured(1) + m.captured(2) + m.captured(3);
        QFile txt(demoDataDir() + QStringLiteral("/tifs/abb") + number + QStringLiteral(".txt"));
        QVERIFY2(txt.open(QIODevice::ReadOnly), qPrintable(m.captured(0)));
        const QString caption = QString::fromLatin1(txt.readLine()).trimmed();
        QVERIFY2(caption.startsWith(QStringLiteral("Abb. CD.%1.%2.%3 ").arg(m.captured(1), m.captured(2), m.captured(3))),
                 qPrintable(caption));
        if (!m.captured(5).isEmpty())
            QVERIFY2(caption.contains(m.captured(5)), qPrintable(m.captured(0) + QStringLiteral(" / ") + caption));
        ++seen;
    }
    QVERIFY(seen >= 3);
}

QTEST_MAIN(TestFigureNumbers)
#include "test_figurenumbers.moc"
