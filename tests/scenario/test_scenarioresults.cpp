/*
 * Checks the scenario window's result menus and the windows they open. initTestCase builds one
 * program folder for the whole class. Every figure reference the menus use gets a copy of the
 * first demo figure and a caption "Abb. <reference>", and three of the four economics tables get a
 * small RTF file. Before each test, init opens the scenario window on a new fixture. calculated()
 * sets the tour a run would leave, and the tests then compare the captions of the windows that
 * open. Other tests cover the info window, the economics table window with its missing, unusable
 * or oversized tables, and closing the scenario window.
 */
#include "../common/unprivileged.h"
#include "scenariofixture.h"

#include "erginfo.h"
#include "oekotab.h"

#include <QAction>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextEdit>

#include <sys/stat.h>

// A program folder in which every figure that the menus name exists with the caption
// "Abb. <reference>", and the economics tables except "gamsFerg".
class TestScenarioResults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusQuo_data();
    void statusQuo();
    void results_data();
    void results();
    void resultsEnabling_data();
    void resultsEnabling();
    void economicsItemReenables();
    void infoWindow();
    void infoWindowClosesOnDeactivation();
    void economicsWindow();
    void missingTable();
    void unusableTable_data();
    void unusableTable();
    void largeTable();
    void closingClosesOwnedWindows();

private:
    // Captions of all child forms except the scenario window and the info window, in the frame's
    // order.
    QStringList openedCaptions() const;
    void calculated(char type);

    // Built once in initTestCase and shared by all tests; largeTable and unusableTable remove
    // their own extra files.
    std::unique_ptr<ProgramFolder> m_program;
    std::unique_ptr<ScenarioFixture> m_fx;
    TBenutzero *m_w = nullptr;
};

void TestScenarioResults::initTestCase()
{
    const QDir tifs(demoDataDir() + "/tifs");
    // Sorted by name, so the same first figure is always picked.
    const QStringList figures = tifs.entryList({"abb*.tif"}, QDir::Files, QDir::Name);
    if (figures.isEmpty())
        QSKIP("the demo data has no figure to copy");
    // "abb123.tif" becomes "abb123"; its .tif and .leg files are copied under every reference, so
    // only the .txt caption tells the copies apart.
    const QString base = figures.first().chopped(4);
    m_program = std::make_unique<ProgramFolder>();
    const QString to = m_program->path() + "/data/tifs/";
    for (const char *ref : {"442", "523", "521", "525", "526", "009", "5211", "001", "531", "000", "002",
                            "003", "539", "5310", "010", "5314"}) {
        const QString name = QStringLiteral("abb") + QLatin1String(ref);
        QVERIFY(QFile::copy(tifs.filePath(base + ".tif"), to + name + ".tif"));
        QVERIFY(QFile::copy(tifs.filePath(base + ".leg"), to + name + ".leg"));
        // The caption file holds "Abb. " and the reference, ended by CRLF.
        m_program->write("data/tifs/" + name + ".txt", "Abb. " + QByteArray(ref) + "\r\n");
    }
    QDir().mkpath(m_program->path() + "/data/gams");
    // No gamsFerg file is written, so asking for that table finds it missing.
    for (const char *table : {"gamsAusg", "gamsPerg", "gamsTerg"})
        m_program->write(QStringLiteral("data/gams/%1.rtf").arg(QLatin1String(table)),
                         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Tabelle " + QByteArray(table) +
                             "\\par}");
}

void TestScenarioResults::init()
{
    datafiles::setProgramDir(m_program->path());
    m_fx = std::make_unique<ScenarioFixture>();
    m_w = m_fx->openWindow();
    QVERIFY(m_w);
}

void TestScenarioResults::cleanup()
{
    m_fx.reset();
}

QStringList TestScenarioResults::openedCaptions() const
{
    QStringList out;
    for (MdiForm *f : m_fx->frame->childForms()) {
        // Leaving out the info window keeps it from changing the counts in tests that open one.
        if (f != m_w && f->objectName() != QLatin1String("ErgInfo"))
            out << f->caption();
    }
    return out;
}

// The state after a run for type.
void TestScenarioResults::calculated(char type)
{
    m_w->setTour(tourOf(type, true));
}

void TestScenarioResults::statusQuo_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("opened"); // front-most first
    // The status quo items open figures and tables before any run; two items open two windows
    // each.
    QTest::newRow("sq1") << "sq1" << QStringList{"Abb. 442"};
    QTest::newRow("sq2") << "sq2" << QStringList{"Ökonomie, Ausgangszustand"};
    QTest::newRow("sq3") << "sq3" << QStringList{"Abb. 521", "Abb. 523"};
    QTest::newRow("sq4") << "sq4" << QStringList{"Abb. 526", "Abb. 525"};
    QTest::newRow("sq5") << "sq5" << QStringList{"Abb. 009"};
    QTest::newRow("sq6") << "sq6" << QStringList{"Abb. 5211"};
}

void TestScenarioResults::statusQuo()
{
    QFETCH(QString, item);
    QFETCH(QStringList, opened);
    // Available from the start, in any state.
    QCOMPARE(m_w->tour().type(), '.');
    named<QMenu>(m_w, "StatQuoMenu")->findChild<QAction *>(item)->trigger();
    QCOMPARE(openedCaptions(), opened);
    // Every window they open belongs to the scenario window.
    for (MdiForm *f : m_fx->frame->childForms())
        if (f != m_w)
            QCOMPARE(f->owner(), m_w);
    QCOMPARE(m_fx->messages.texts(), QStringList());
}

void TestScenarioResults::results_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("opened");
    const QString p = QStringLiteral("Ökonomie, Szenario \"Kosten/Erlöse\"");
    const QString t = QStringLiteral("Ökonomie, Szenario \"Anbautechnik\"");
    QTest::newRow("P erg1") << 'P' << "erg1" << QStringList{"Abb. 001"};
    QTest::newRow("P erg2") << 'P' << "erg2" << QStringList{p};
    QTest::newRow("P erg3") << 'P' << "erg3" << QStringList{"Abb. 531"};
    QTest::newRow("P erg4") << 'P' << "erg4" << QStringList{"Abb. 000"};
    QTest::newRow("P erg5") << 'P' << "erg5" << QStringList{"Abb. 000"};
    QTest::newRow("P erg7") << 'P' << "erg7" << QStringList{"Abb. 000"};
    QTest::newRow("F erg1") << 'F' << "erg1" << QStringList{"Abb. 001"};
    QTest::newRow("F erg3") << 'F' << "erg3" << QStringList{"Abb. 000"};
    QTest::newRow("F erg4") << 'F' << "erg4" << QStringList{"Abb. 000"};
    QTest::newRow("F erg5") << 'F' << "erg5" << QStringList{"Abb. 000"};
    QTest::newRow("F erg7") << 'F' << "erg7" << QStringList{"Abb. 000"};
    QTest::newRow("T erg1") << 'T' << "erg1" << QStringList{"Abb. 442"};
    QTest::newRow("T erg2") << 'T' << "erg2" << QStringList{t};
    QTest::newRow("T erg3") << 'T' << "erg3" << QStringList{"Abb. 003", "Abb. 002"};
    QTest::newRow("T erg4") << 'T' << "erg4" << QStringList{"Abb. 5310", "Abb. 539"};
    QTest::newRow("T erg5") << 'T' << "erg5" << QStringList{"Abb. 010"};
    QTest::newRow("T erg7") << 'T' << "erg7" << QStringList{"Abb. 5314"};
}

void TestScenarioResults::results()
{
    QFETCH(char, type);
    QFETCH(QString, item);
    QFETCH(QStringList, opened);
    // After the run state, each item opens a fixed set of windows for that type.
    calculated(type);
    // Items are chosen regardless of their enabled state (as the right-click menu can).
    m_w->loaderg(named<QMenu>(m_w, "ErgMenu")->findChild<QAction *>(item));
    QCOMPARE(openedCaptions(), opened);
    QCOMPARE(m_fx->messages.texts(), QStringList());
}

void TestScenarioResults::resultsEnabling_data()
{
    // "PT" runs and clicks for P first, then for T.
    QTest::addColumn<QString>("types");   // one left click on the results title per type
    // Each character gives one item's enabled state in the order erg3, erg4, erg5, erg7.
    QTest::addColumn<QString>("enabled"); // erg3, erg4, erg5, erg7
    QTest::addColumn<int>("infoWindows");
    // After P, only erg3 is enabled.
    QTest::newRow("P") << "P"
                       << "1000" << 1;
    QTest::newRow("F") << "F"
                       << "0000" << 1;
    // T enables all four and opens no info window.
    QTest::newRow("T") << "T"
                       << "1111" << 0;
    QTest::newRow("T after P") << "PT"
                               << "1111" << 1;
    QTest::newRow("T after F") << "FT"
                               << "1111" << 1;
    // Two P clicks count two info windows, because ergInfo changes on the second click.
    QTest::newRow("P twice") << "PP"
                             << "1000" << 2;
}

void TestScenarioResults::resultsEnabling()
{
    QFETCH(QString, types);
    QFETCH(QString, enabled);
    QFETCH(int, infoWindows);
    int infos = 0;
    for (QChar c : types) {
        calculated(c.toLatin1());
        TErgInfo *before = m_w->ergInfo();
        m_w->ErgBtnClick();
        // A changed ergInfo pointer counts as one new info window; an info window never has an
        // owner.
        if (m_w->ergInfo() != before) {
            ++infos;
            QVERIFY(m_w->ergInfo()->owner() == nullptr);
        }
        ScenarioFixture::settle();
    }
    QString state;
    for (QAction *a : {named<QAction>(m_w, "erg3"), named<QAction>(m_w, "erg4"), named<QAction>(m_w, "erg5"),
                       named<QAction>(m_w, "erg7")})
        state += a->isEnabled() ? '1' : '0';
    QCOMPARE(state, enabled);
    QVERIFY(named<QAction>(m_w, "erg1")->isEnabled() && named<QAction>(m_w, "erg2")->isEnabled());
    QCOMPARE(infos, infoWindows);
    // Each click opens the results popup once.
    QCOMPARE(m_fx->popupNames(), QStringList(types.size(), QStringLiteral("ErgMenu")));
}

void TestScenarioResults::economicsItemReenables()
{
    // After an F run the info window is open and erg3 is disabled.
    calculated('F');
    m_w->ErgBtnClick();
    QPointer<TErgInfo> info = m_w->ergInfo();
    QVERIFY(info);
    QVERIFY(!named<QAction>(m_w, "erg3")->isEnabled());
    named<QAction>(m_w, "erg2")->trigger();
    ScenarioFixture::settle();
    // Opening the economics table closes the info window and enables all four items.
    QVERIFY(info.isNull());
    for (QAction *a : {named<QAction>(m_w, "erg3"), named<QAction>(m_w, "erg4"), named<QAction>(m_w, "erg5"),
                       named<QAction>(m_w, "erg7")})
        QVERIFY(a->isEnabled());
    QCOMPARE(openedCaptions(), QStringList{"Ökonomie, Szenario \"Flächenentzug\""});
}

void TestScenarioResults::infoWindow()
{
    calculated('P');
    m_w->ErgBtnClick();
    TErgInfo *info = m_w->ergInfo();
    QVERIFY(info);
    QCOMPARE(info->caption(), QStringLiteral("Info"));
    QCOMPARE(info->objectName(), QStringLiteral("ErgInfo"));
    // Client size and font are in plain pixels, not scaled with DPI.
    QCOMPARE(info->clientSize(), QSize(363, 97));
    QCOMPARE(named<QLabel>(info, "Image1")->geometry().size(), QSize(32, 32));
    QCOMPARE(named<QPlainTextEdit>(info, "Memo1")->toPlainText(),
             QStringLiteral("Hier werden nur die Ergebnisse der im \n"
                            "Buch diskutierten Szenariorechnungen zur \n"
                            "Darstellung angeboten. Prinzipiell ist es \n"
                            "aber bei jedem Szenariotyp möglich, alle \n"
                            "Berechnungen  durchzuführen!"));
    QVERIFY(named<QPlainTextEdit>(info, "Memo1")->font().bold());
    QCOMPARE(named<QPlainTextEdit>(info, "Memo1")->font().pixelSize(), 13);
    // The info window takes the activation, and the scenario window changes its face file.
    QCOMPARE(m_fx->frame->activeForm(), info);
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUIpx.BMP"));
}

void TestScenarioResults::infoWindowClosesOnDeactivation()
{
    calculated('P');
    m_w->ErgBtnClick();
    QPointer<TErgInfo> info = m_w->ergInfo();
    // Opening the map window takes the activation from the info window, which then closes.
    named<QAction>(m_w, "erg1")->trigger(); // the map window takes the activation
    ScenarioFixture::settle();
    QVERIFY(info.isNull());
    QCOMPARE(openedCaptions(), QStringList{"Abb. 001"});

    m_w->ErgBtnClick();
    info = m_w->ergInfo();
    QVERIFY(info);
    // Activating the scenario window closes the info window too.
    m_fx->frame->activateForm(m_w);
    ScenarioFixture::settle();
    QVERIFY(info.isNull());
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUIp.BMP"));
}

void TestScenarioResults::economicsWindow()
{
    named<QAction>(m_w, "sq2")->trigger();
    auto *t = qobject_cast<Toekotab *>(m_fx->frame->activeForm());
    QVERIFY(t);
    QCOMPARE(t->objectName(), QStringLiteral("oekotab"));
    QCOMPARE(t->owner(), m_w);
    const double f = t->logicalDpiY() / 120.0;
    // The window's outer size scales with DPI against 120, e.g. 547 by 314 at 96 dpi.
    QCOMPARE(t->outerSize(), QSize(qRound(684 * f), qRound(393 * f)));
    const QSize area = m_fx->frame->mdiArea()->viewport()->size();
    // Centered by integer halving: a 1000 by 700 viewport and a 684 by 393 window give (158, 153).
    QCOMPARE(t->position(), QPoint((area.width() - t->outerSize().width()) / 2,
                                   (area.height() - t->outerSize().height()) / 2));
    QVERIFY(named<QTextEdit>(t, "ErgRtf")->isReadOnly());
    QCOMPARE(named<QTextEdit>(t, "ErgRtf")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The text view fills the whole window.
    QCOMPARE(named<QTextEdit>(t, "ErgRtf")->geometry(), t->rect());
    QCOMPARE(named<QTextEdit>(t, "ErgRtf")->toPlainText().trimmed(), QStringLiteral("Tabelle gamsAusg"));
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUI1.BMP"));
}

void TestScenarioResults::missingTable()
{
    calculated('F');
    named<QAction>(m_w, "erg2")->trigger();
    // The table file for the F scenario is missing, so an Information box reports it, but the
    // window still opens with the scenario caption and an empty view.
    QCOMPARE(m_fx->messages.texts(), QStringList{"Tabelle noch nicht eingefügt!"});
    QCOMPARE(m_fx->messages.seen.first().caption, QStringLiteral("Information"));
    auto *t = qobject_cast<Toekotab *>(m_fx->frame->activeForm());
    QVERIFY(t);
    QCOMPARE(t->caption(), QStringLiteral("Ökonomie, Szenario \"Flächenentzug\""));
    QVERIFY(named<QTextEdit>(t, "ErgRtf")->toPlainText().isEmpty());

    m_fx->messages.clear();
    // A window built on its own keeps the caption "Ökonomie" when its table is not found.
    Toekotab other(m_fx->frame, nullptr);
    QCOMPARE(other.caption(), QStringLiteral("Ökonomie"));
    other.ShowTable(QStringLiteral("gamsXyz"));
    QCOMPARE(other.caption(), QStringLiteral("Ökonomie"));
    QCOMPARE(m_fx->messages.texts(), QStringList{"Tabelle noch nicht eingefügt!"});
}

void TestScenarioResults::unusableTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged"); // a pattern of the warning in pelarix.rtf, or empty
    QTest::newRow("empty file") << "empty"
                                << "gamsBad.rtf: empty file";
    QTest::newRow("RTF without text") << "notext" << QString();
    QTest::newRow("folder") << "folder"
                            << "gamsBad.rtf: is a folder";
    QTest::newRow("FIFO") << "fifo"
                          << "gamsBad.rtf: is a FIFO";
    QTest::newRow("unreadable") << "unreadable"
                                << "gamsBad.rtf: cannot open";
}

// A table that is there but cannot be read or holds nothing is treated like a missing one; the
// log says why. A FIFO is not opened, so the window does not hang.
void TestScenarioResults::unusableTable()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    if (kind == QLatin1String("unreadable"))
        UNPRIVILEGED_CASE();
    const QString relative = QStringLiteral("data/gams/gamsBad.rtf");
    // Whatever an earlier row left at this path, file or folder, is removed both before the row
    // and, through the scope guard, after it.
    const QString path = m_program->path() + QLatin1Char('/') + relative;
    QFile::remove(path);
    QDir().rmdir(path);
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(path);
        QDir().rmdir(path);
    });
    if (kind == QLatin1String("empty")) {
        // Zero bytes.
        m_program->write(relative, {});
    } else if (kind == QLatin1String("notext")) {
        // Valid RTF with no text; no warning is expected for this row.
        m_program->write(relative, "{\\rtf1\\ansi}");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        // A named pipe with owner read and write. Opening it for reading would block until
        // something writes to it.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else {
        m_program->write(relative, "{\\rtf1\\ansi Tabelle\\par}");
        // No permission bits, so an ordinary user cannot open the table.
        QVERIFY(QFile::setPermissions(path, {}));
    }
    // Only rows that name a pattern expect a warning.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    Toekotab table(m_fx->frame, nullptr);
    table.ShowTable(QStringLiteral("gamsBad"));
    // Every kind ends in the same message and an empty view.
    QCOMPARE(m_fx->messages.texts(), QStringList{"Tabelle noch nicht eingefügt!"});
    QVERIFY(named<QTextEdit>(&table, "ErgRtf")->toPlainText().isEmpty());
}

// A table over the size limit shows its start and says it was cut.
void TestScenarioResults::largeTable()
{
    const QString relative = QStringLiteral("data/gams/gamsBig.rtf");
    QByteArray rtf = "{\\rtf1\\ansi Anfang der Tabelle\\par{\\*\\generator ";
    // The 11 MiB filler (11534336 bytes) sits in an ignorable \* destination group, so only
    // "Anfang der Tabelle" is text. A cut inside the group also drops "Ende".
    rtf += QByteArray(11 << 20, 'x');
    rtf += "}Ende\\par}";
    m_program->write(relative, rtf);
    const auto cleanUp = qScopeGuard([&] { QFile::remove(m_program->path() + QLatin1Char('/') + relative); });
    // The log must say the file was cut after 10 MB, and the user gets a message as well.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("gamsBig.rtf: .*file cut after 10 MB")));
    Toekotab table(m_fx->frame, nullptr);
    table.ShowTable(QStringLiteral("gamsBig"));
    QCOMPARE(named<QTextEdit>(&table, "ErgRtf")->toPlainText().trimmed(), QStringLiteral("Anfang der Tabelle"));
    QCOMPARE(m_fx->messages.texts(),
             QStringList{"Die Datei „gamsBig.rtf“ ist größer als 10 MB; gezeigt wird nur ihr Anfang."});
}

void TestScenarioResults::closingClosesOwnedWindows()
{
    calculated('T');
    named<QAction>(m_w, "sq3")->trigger();
    named<QAction>(m_w, "sq2")->trigger();
    named<QAction>(m_w, "erg4")->trigger();
    // After the T run, sq3 opens two figures, sq2 one table and erg4 two figures: five windows,
    // four of them maps.
    QCOMPARE(openedCaptions().size(), 5);
    QCOMPARE(m_fx->frame->mapCount(), 4);
    calculated('P');
    // Its QPointer goes null if the window closes, so the check below can tell whether it is still
    // open.
    m_w->ErgBtnClick(); // an info window, which is not owned
    QPointer<TErgInfo> info = m_w->ergInfo();
    ScenarioFixture::click(m_w, element(m_w, "beendbtn"));
    ScenarioFixture::settle();
    // With the scenario window closed, the frame no longer finds one.
    QCOMPARE(TBenutzero::of(m_fx->frame), nullptr);
    QCOMPARE(m_fx->frame->mapCount(), 0);
    const QList<MdiForm *> left = m_fx->frame->childForms();
    // Every owned window and every map closes; at most the info window, which has no owner, may
    // remain.
    QVERIFY(left.size() <= 1);
    if (!left.isEmpty())
        QCOMPARE(left.first(), info.data());
}

QTEST_MAIN(TestScenarioResults)
#include "test_scenarioresults.moc"
