// Runs each file reader on every saved fuzzer finding (tests/regress/cases/<target>/) and on the
// fuzzers' seed corpus (fuzz/corpus/<target>/): no crash, no hang, and a sane result as
// fuzz/readers.cpp defines it. A case file's name says what it once did.
#include "readers.h"

#include <QDir>
#include <QtTest>

class TestRegress : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reader_data();
    void reader();
    void everyTargetHasCases();

private:
    QString m_source;
};

void TestRegress::initTestCase()
{
    m_source = qEnvironmentVariable("PELARIX_SOURCE_DIR");
    QVERIFY2(!m_source.isEmpty(), "PELARIX_SOURCE_DIR is not set (run through ctest)");
    qputenv("QT_LOGGING_RULES", "*.warning=false"); // damaged files are meant to warn
}

void TestRegress::reader_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    for (const fuzzreaders::Target &t : fuzzreaders::targets()) {
        for (const QString &root :
             {QStringLiteral("/tests/regress/cases/"), QStringLiteral("/fuzz/corpus/")}) {
            const QDir dir(m_source + root + QLatin1String(t.name));
            for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
                if (file.startsWith(QLatin1Char('.')) || file == QLatin1String("README"))
                    continue;
                const QString row =
                    QLatin1String(t.name) + QLatin1Char('/') + file +
                    (root.startsWith(QLatin1String("/fuzz")) ? QStringLiteral(" (seed)") : QString());
                QTest::newRow(qPrintable(row)) << QString::fromLatin1(t.name) << dir.filePath(file);
            }
        }
    }
}

void TestRegress::reader()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    const fuzzreaders::Run run = fuzzreaders::find(target);
    QVERIFY(run);
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray input = f.readAll();
    // A case that hangs is stopped by the test's time-out; speed is measured by the fuzzers.
    const QString wrong = run(input);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestRegress::everyTargetHasCases()
{
    for (const fuzzreaders::Target &t : fuzzreaders::targets()) {
        const QDir seeds(m_source + QStringLiteral("/fuzz/corpus/") + QLatin1String(t.name));
        QVERIFY2(!seeds.entryList(QDir::Files).isEmpty(), t.name);
    }
}

QTEST_MAIN(TestRegress)
#include "test_regress.moc"
