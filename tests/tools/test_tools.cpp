// The developer tools' messages: English, one line, naming the real reason, and no hang on
// files that are no regular files.
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Runs the render and RTF tools on bad input prepared in initTestCase, then checks each tool's
// exit code and the single stderr line it prints.
class TestTools : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void renderMessages_data();
    void renderMessages();
    void rtfMessages_data();
    void rtfMessages();

private:
    // Outcome of one tool run; finished stays false when the run hit its time limit.
    struct Run {
        bool finished = false;
        int exitCode = -1;
        QString err;
    };
    Run run(const QString &tool, const QStringList &args);

    // Working folder of every run, so the relative file names in the test rows resolve inside it.
    QTemporaryDir m_dir;
};

void TestTools::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile text(m_dir.filePath(QStringLiteral("notraster.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("just text\n");
    text.close();
    fixtures::writeShapefile(m_dir.path(), QStringLiteral("good"), {{"LINESTRING (0 0, 10 10)", "A"}});
    // The garbage shapefile is written like the good one, and then only its .shp is overwritten
    // with 700 identical bytes.
    fixtures::writeShapefile(m_dir.path(), QStringLiteral("garbage"), {{"LINESTRING (0 0, 10 10)", "A"}});
    QFile garbage(m_dir.filePath(QStringLiteral("garbage.shp")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(700, '\x5a'));
    garbage.close();
    // folder.rtf is a directory and fifo.rtf is a named pipe with mode 0600. Opening a FIFO for
    // reading blocks until a writer appears, which the run's time limit guards against.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.rtf")));
    QVERIFY(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo.rtf"))).constData(), 0600) == 0);
    QFile empty(m_dir.filePath(QStringLiteral("empty.rtf")));
    // Opened but never written, empty.rtf stays zero bytes long; the file is closed when the QFile
    // leaves scope.
    QVERIFY(empty.open(QIODevice::WriteOnly));
}

TestTools::Run TestTools::run(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    p.start(qEnvironmentVariable("PELARIX_BUILD_DIR") + QLatin1Char('/') + tool, args);
    Run r;
    // A run longer than 60 s is killed and waited for, so a hanging tool fails its own row instead
    // of blocking the whole suite.
    r.finished = p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    // After a kill the exit code is not the tool's own, so the rows check finished first.
    r.exitCode = p.exitCode();
    // Trimming drops the trailing newline, so the one-line check only catches line breaks inside
    // the message.
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

// Each row passes bad arguments to the render tool along with the part of the message that must
// appear.
void TestTools::renderMessages_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QStringList out{QStringLiteral("--out"), QStringLiteral("out.png")};
    QTest::newRow("a file that is no shapefile")
        << (QStringList{QStringLiteral("--size"), QStringLiteral("10x10")} + out +
            QStringList{QStringLiteral("notraster.txt")})
        << "notraster.txt: not a shapefile or GeoTIFF";
    QTest::newRow("no such file") << (QStringList{QStringLiteral("--size"), QStringLiteral("10x10")} + out +
                                      QStringList{QStringLiteral("nothere")})
                                  << "nothere: no such file (nor nothere.shp)";
    QTest::newRow("a damaged shapefile") << (QStringList{QStringLiteral("--size"), QStringLiteral("10x10")} +
                                             out + QStringList{QStringLiteral("garbage")})
                                         << "garbage.shp: not a readable shapefile";
    QTest::newRow("a side over the limit")
        << (QStringList{QStringLiteral("--size"), QStringLiteral("100000x100000")} + out +
            QStringList{QStringLiteral("good")})
        << "--size '100000x100000' too large: each side at most 20000 pixels";
    QTest::newRow("a size that is no size")
        << (QStringList{QStringLiteral("--size"), QStringLiteral("ax10")} + out +
            QStringList{QStringLiteral("good")})
        << "bad --size 'ax10', expected WIDTHxHEIGHT";
    QTest::newRow("an infinite extent")
        << (QStringList{QStringLiteral("--size"), QStringLiteral("10x10"), QStringLiteral("--extent"),
                        QStringLiteral("0,10,inf,10")} +
            out + QStringList{QStringLiteral("good")})
        << "bad --extent '0,10,inf,10': values must be finite numbers";
    QTest::newRow("an extent of nan")
        << (QStringList{QStringLiteral("--size"), QStringLiteral("10x10"), QStringLiteral("--extent"),
                        QStringLiteral("0,10,nan,10")} +
            out + QStringList{QStringLiteral("good")})
        << "bad --extent '0,10,nan,10': values must be finite numbers";
    // Only the shared tail of the message is expected here, so the text before it may vary.
    QTest::newRow("an extent beyond the double range")
        << (QStringList{QStringLiteral("--size"), QStringLiteral("10x10"), QStringLiteral("--extent"),
                        QStringLiteral("1e308,10,1e308,10")} +
            out + QStringList{QStringLiteral("good")})
        << "values must be finite numbers";
    QTest::newRow("an infinite case extent")
        << QStringList{QStringLiteral("--case"), QStringLiteral("a:10x10:0,10,inf,10"),
                       QStringLiteral("good")}
        << "bad extent in --case 'a:10x10:0,10,inf,10': values must be finite numbers";
}

void TestTools::renderMessages()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = run(QStringLiteral("pelarix-render"), args);
    QVERIFY(r.finished);
    // The render tool's argument errors end with exit code 2. The message must be one line, start
    // with the tool's name and contain none of the listed German words.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QLatin1String("pelarix-render: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QLatin1Char('\n')), qPrintable(r.err));
    for (const char *german : {"Datei", "nicht", "Shapedatei", "Rasterdatei"})
        QVERIFY2(!r.err.contains(QLatin1String(german)), qPrintable(r.err));
}

void TestTools::rtfMessages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QStringLiteral("nothere.rtf") << "nothere.rtf: no such file";
    QTest::newRow("folder") << QStringLiteral("folder.rtf") << "folder.rtf: is a folder, not a file";
    QTest::newRow("FIFO") << QStringLiteral("fifo.rtf")
                          << "fifo.rtf: is a FIFO (named pipe), not a regular file";
    // /dev/zero is an absolute path, so the working folder does not affect it.
    QTest::newRow("device") << QStringLiteral("/dev/zero") << "/dev/zero: is a device, not a regular file";
    QTest::newRow("empty") << QStringLiteral("empty.rtf") << "empty.rtf: empty file";
}

void TestTools::rtfMessages()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    const Run r = run(QStringLiteral("pelarix-rtf"), {file});
    QVERIFY2(r.finished, "the tool hangs");
    QCOMPARE(r.exitCode, 1);
    // The whole of stderr must equal the tool's prefix plus the message, so nothing else may be
    // printed.
    QCOMPARE(r.err, QStringLiteral("pelarix-rtf: ") + message);
}

QTEST_GUILESS_MAIN(TestTools)
#include "test_tools.moc"
