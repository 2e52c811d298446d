/*
 * Runs the program with one of its data files set aside, made unreadable, filled with bytes that
 * are not RTF, or replaced by an empty legend, and checks which message texts come up. The program
 * is copied once in initTestCase, and each case runs between startCase and endCase.
 * dataFileMissing takes the full tour of the windows and then counts map windows, local areas and
 * help text. The other cases open only the one reader that loads the damaged file and close the
 * frame afterwards.
 */
#include "../common/unprivileged.h"
#include "faultsfixture.h"

#include "buchinhalt.h"
#include "oekotab.h"
#include "pictview.h"

#include <QTextEdit>
#include <QtTest>

using namespace faultstest;

// Data files missing or unreadable: each gets its message, or none, and every window opens.
class TestFaultsMissing : public FaultsFixture {
    Q_OBJECT
private slots:
    void initTestCase() { copyProgram(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    void dataFileMissing_data();
    void dataFileMissing();
    void unreadableFile_data();
    void unreadableFile();
    void tableThatIsNotRtf();
    void emptyLegend();
};

void TestFaultsMissing::dataFileMissing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    const QStringList none;
    // The row with an empty path sets nothing aside, which gives the baseline: no message at all.
    QTest::newRow("nothing") << QString() << none;
    QTest::newRow("figure raster") << "data/tifs/abb442.tif"
                                   << QStringList{"Abbildung noch nicht eingefügt!"};
    QTest::newRow("figure legend") << "data/tifs/abb442.leg" << QStringList{"Legende noch nicht erstellt!"};
    QTest::newRow("figure text") << "data/tifs/abb442.txt"
                                 << QStringList{"Textinformation noch nicht erstellt!"};
    // Layers whose absence raises no message; the tour still has to end with every window open.
    for (const char *layer : {"wld", "sfl", "gre", "wdmbnd", "ort1"})
        QTest::addRow("layer %s", layer) << QStringLiteral("data/shapes/%1.shp").arg(layer) << none;
    // The sources of the working copies: ort2, str and gew, and the extent template.
    for (const char *source : {"adf.xdh", "dhp.krt", "fgj.iza", "okn.hjk", "zza.gdh", "trv.zgh", "gra.iqw",
                               "hgs.svr", "hut.jai", "mapextnt.shx", "mapextnt.dbf"})
        QTest::addRow("working source %s", source) << QStringLiteral("data/shapes/%1").arg(source) << none;
    // Of the extent files, only the .shp raises a message. Its .shx and .dbf are listed with the
    // working sources above and raise none.
    QTest::newRow("extent template") << "data/shapes/mapextnt.shp" << QStringList{"I/O-Fehler 2"};
    for (const char *face :
         {"SzenGUI1", "SzenGUI2", "SzenGUIp", "SzenGUIpx", "SzenGUIf", "SzenGUIfx", "SzenGUIt", "SzenGUItx"})
        QTest::addRow("face %s", face) << QStringLiteral("data/SzenGui/%1.BMP").arg(face) << none;
    for (const char *table : {"gamsAusg", "gamsPerg", "gamsFerg", "gamsTerg"})
        QTest::addRow("table %s", table)
            << QStringLiteral("data/gams/%1.rtf").arg(table) << QStringList{"Tabelle noch nicht eingefügt!"};
    QTest::newRow("local areas") << "data/nahbereiche.txt" << none;
    QTest::newRow("help") << "pelarix.html" << none;
}

void TestFaultsMissing::dataFileMissing()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    // An empty path skips putAside, as in the row nothing.
    if (!file.isEmpty())
        putAside(file);
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    Tour seen;
    takeTour(frame, seen);
    // Once the tour has failed, the comparisons below would only add follow-up failures, so the
    // case stops here.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(boxes(*m_messages), expected);
    // The book's figure, the two of ln1, status quo and three results; each window stays
    // open, with or without its figure.
    QCOMPARE(mapWindows(frame), 7);
    // In the row local areas the file is data/nahbereiche.txt, so the right side is false and the
    // tour must have seen 13 or fewer local areas. In every other row it must have seen more than
    // 13.
    QCOMPARE(seen.localAreas > 13, file != "data/nahbereiche.txt");
    // Only in the row help, where pelarix.html is set aside, may the help text contain Hilfedatei.
    QCOMPARE(seen.help.contains("Hilfedatei"), file == "pelarix.html");
    endTour(frame);
}

void TestFaultsMissing::unreadableFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reader"); // map window, book text button, economics window
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("legend") << "data/tifs/abb442.leg"
                            << "map" << QStringList{"Legende noch nicht erstellt!"};
    QTest::newRow("info text") << "data/tifs/abb442.txt"
                               << "map" << QStringList{"Textinformation noch nicht erstellt!"};
    QTest::newRow("info text, book") << "data/tifs/abb442.txt"
                                     << "book" << QStringList{"Textinformation noch nicht erstellt!"};
    QTest::newRow("table") << "data/gams/gamsAusg.rtf"
                           << "table" << QStringList{"Tabelle noch nicht eingefügt!"};
}

// A file that is there but cannot be read gets the message its missing counterpart gets.
void TestFaultsMissing::unreadableFile()
{
    QFETCH(QString, file);
    QFETCH(QString, reader);
    QFETCH(QStringList, expected);
    // Clearing the permission bits denies reading only to an unprivileged account, because a
    // privileged one may read the file regardless.
    UNPRIVILEGED_CASE();
    putAside(file);
    // The copy restores the content set aside under its .aside name to the original path, so the
    // file is present but is then made unreadable.
    QVERIFY(QFile::copy(programFile(file) + ".aside", programFile(file)));
    QVERIFY(QFile::setPermissions(programFile(file), {}));
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    if (reader == QLatin1String("map")) {
        auto *map = new TPictView(frame, nullptr);
        map->ShowFigure("442");
    } else if (reader == QLatin1String("book")) {
        auto *book = new TBuchinhalt(frame);
        // The text button works on the current figure, so figure 442 is set before the click.
        frame->setCurrentFigure(442);
        book->textbtnClick();
    } else {
        auto *table = new Toekotab(frame, nullptr);
        table->ShowTable("gamsAusg");
        // The text field has to stay empty rather than show part of a table.
        QVERIFY(named<QTextEdit>(table, "ErgRtf")->toPlainText().isEmpty());
    }
    // Pending events get their turn before the collected messages are compared.
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), expected);
    QVERIFY(frame->closeFrame());
}

// Bytes of no word processor in place of a table: the reader is told so, not shown them.
void TestFaultsMissing::tableThatIsNotRtf()
{
    putAside("data/gams/gamsAusg.rtf");
    QFile garbage(programFile("data/gams/gamsAusg.rtf"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    QByteArray bytes;
    // A fixed pattern of 4096 bytes: byte i is (i * 131 + 7) % 251, so byte 0 is 7 and byte 1 is
    // 138. The file therefore cannot begin with {\rtf as an RTF document does.
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 131 + 7) % 251);
    garbage.write(bytes);
    garbage.close();
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    auto *table = new Toekotab(frame, nullptr);
    table->ShowTable("gamsAusg");
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), QStringList{"Die Tabelle „gamsAusg.rtf“ ist kein RTF-Dokument."});
    QVERIFY(named<QTextEdit>(table, "ErgRtf")->toPlainText().isEmpty());
    QVERIFY(frame->closeFrame());
}

// A legend file without entries is said to be missing; the figure and its texts still show.
void TestFaultsMissing::emptyLegend()
{
    putAside("data/tifs/abb442.leg");
    QFile empty(programFile("data/tifs/abb442.leg"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    // Only line ends and blanks: the file exists and is not empty, yet it holds no entry.
    empty.write("\r\n  \r\n");
    empty.close();
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    auto *map = new TPictView(frame, nullptr);
    map->ShowFigure("442");
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), QStringList{"Legende noch nicht erstellt!"});
    // The caption is still set, which shows the figure loaded despite the empty legend.
    QVERIFY(map->caption().startsWith("Abb. CD."));
    QVERIFY(frame->closeFrame());
}

QTEST_MAIN(TestFaultsMissing)
#include "test_faults_missing.moc"
