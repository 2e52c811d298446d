/*
 * Qt Test cases check the help file and the help window. initTestCase takes the source folder from
 * PELARIX_SOURCE_DIR and makes its help folder the program folder, where the help module looks for
 * pelarix.html. The file cases parse that HTML into a QTextDocument and compare its anchor names
 * with its links; the window cases call help::showContents or help::showContext and inspect the
 * one QTextBrowser that help::window returns, which stays open between cases until cleanupTestCase
 * closes it.
 */
#include "datafiles.h"
#include "helpwindow.h"

#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

class TestHelpWindow : public QObject {
    Q_OBJECT

private:
    // The help folder set in initTestCase; missingFileIsReported switches away from it and back.
    QString m_helpDir;

    static QString readHelpFile(const QString &dir)
    {
        QFile file(dir + QStringLiteral("/pelarix.html"));
        // An absent or unreadable file gives an empty string, which helpFileHasEveryTopic reports
        // as missing.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    // Anchor names and link targets as the browser's document sees them.
    static void collectAnchors(const QTextDocument &doc, QSet<QString> *names, QSet<QString> *hrefs)
    {
        // Blocks are split into fragments, runs of one character format, so an anchor spread over
        // several runs is seen more than once and the sets drop the repeats.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                for (const QString &n : f.anchorNames())
                    names->insert(n);
                // Only anchors with a target count as links; a named anchor alone carries an empty
                // href.
                if (f.isAnchor() && !f.anchorHref().isEmpty())
                    hrefs->insert(f.anchorHref());
            }
        }
    }

private slots:
    void initTestCase()
    {
        const QByteArray source = qgetenv("PELARIX_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "PELARIX_SOURCE_DIR is not set");
        m_helpDir = QString::fromLocal8Bit(source) + QStringLiteral("/help");
        datafiles::setProgramDir(m_helpDir);
    }

    void cleanupTestCase() { help::closeWindow(); }

    void helpFileHasEveryTopic_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::newRow("contents") << QStringLiteral("inhalt");
        // Rows kontext-2 to kontext-7 join the contents and the own-maps topic, eight rows in all.
        for (int n = 2; n <= 7; ++n)
            QTest::newRow(qPrintable(QStringLiteral("context %1").arg(n))) << QStringLiteral("kontext-%1").arg(n);
        QTest::newRow("own maps") << QStringLiteral("eigene-karten");
    }

    void helpFileHasEveryTopic()
    {
        QFETCH(QString, anchor);
        const QString html = readHelpFile(m_helpDir);
        QVERIFY2(!html.isEmpty(), "help/pelarix.html is missing or empty");
        QTextDocument doc;
        doc.setHtml(html);
        QSet<QString> names, hrefs;
        collectAnchors(doc, &names, &hrefs);
        QVERIFY2(names.contains(anchor), qPrintable(anchor));
        if (anchor != QLatin1String("inhalt")) // every topic is reachable from the contents
            QVERIFY2(hrefs.contains(QLatin1Char('#') + anchor), qPrintable(anchor));
    }

    void ownMapsTopicNamesWhatTheWindowOffers()
    {
        QTextDocument doc;
        doc.setHtml(readHelpFile(m_helpDir));
        const QString text = doc.toPlainText();
        // The topic runs from its heading to the end of the text, so what follows it counts as
        // part of it.
        const qsizetype at = text.indexOf(QStringLiteral("8. Eigene Karten"));
        QVERIFY(at >= 0);
        const QString topic = text.mid(at);
        for (const char *said : {"Datei öffnen...", "Zuletzt geöffnet", "GeoTIFF", "GeoPackage", "https://",
                                 "Ziehen Sie", "Der Server antwortet nicht", "Auf Ebene zoomen", "Deckkraft",
                                 "Beschriftung", "Objekt abfragen", ".pgw"})
            QVERIFY2(topic.contains(QString::fromUtf8(said)), said);
    }

    void helpFileLinksOnlyToItsOwnAnchors()
    {
        QTextDocument doc;
        doc.setHtml(readHelpFile(m_helpDir));
        QSet<QString> names, hrefs;
        collectAnchors(doc, &names, &hrefs);
        for (const QString &href : std::as_const(hrefs)) {
            // Every link must be a fragment of this same file, and mid(1) drops the '#':
            // "#kontext-3" requires the name "kontext-3".
            QVERIFY2(href.startsWith(QLatin1Char('#')), qPrintable(href));
            QVERIFY2(names.contains(href.mid(1)), qPrintable(href));
        }
    }

    void showOpensTopic_data()
    {
        QTest::addColumn<int>("context"); // 0: contents
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("heading");
        QTest::newRow("map window") << 5 << QStringLiteral("kontext-5") << QStringLiteral("5. Das Kartenfenster");
        QTest::newRow("menu bar") << 7 << QStringLiteral("kontext-7") << QStringLiteral("7. Die Menüleiste");
        QTest::newRow("contents") << 0 << QStringLiteral("inhalt") << QStringLiteral("Pelarix – Hilfe");
    }

    void showOpensTopic()
    {
        QFETCH(int, context);
        QFETCH(QString, anchor);
        QFETCH(QString, heading);
        // Context 0 stands for the contents, which have their own entry point.
        if (context == 0)
            help::showContents();
        else
            help::showContext(context);
        QTextBrowser *w = help::window();
        QVERIFY(w);
        QVERIFY(w->isWindow());
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Pelarix – Hilfe"));
        // The fragment of the browser's source names the topic opened.
        QCOMPARE(w->source().fragment(), anchor);
        QVERIFY(w->source().toLocalFile().endsWith(QStringLiteral("/pelarix.html")));

        // The topic's heading is the first line in view.
        const QTextCursor at = w->cursorForPosition(QPoint(10, 10));
        QCOMPARE(at.block().text().trimmed(), heading);
    }

    void oneWindowForAllTopics()
    {
        help::showContext(2);
        QTextBrowser *first = help::window();
        help::showContext(6);
        // A second topic reuses the first window and moves it to the new anchor.
        QCOMPARE(help::window(), first);
        QCOMPARE(first->source().fragment(), QStringLiteral("kontext-6"));
        // With WA_QuitOnClose off, closing the help window does not count toward quitting the
        // application.
        QVERIFY(!first->testAttribute(Qt::WA_QuitOnClose));
    }

    void linksStayInsideTheHelpFile()
    {
        help::showContents();
        QTextBrowser *w = help::window();
        QVERIFY(w);
        const QString file = w->source().toLocalFile();

        // Emitting anchorClicked acts like a click; an outside address leaves the file and the
        // contents fragment as they were.
        emit w->anchorClicked(QUrl(QStringLiteral("https://example.org/boese")));
        QCOMPARE(w->source().toLocalFile(), file);
        QCOMPARE(w->source().fragment(), QStringLiteral("inhalt"));

        // A fragment link moves within the same file.
        emit w->anchorClicked(QUrl(QStringLiteral("#kontext-3")));
        QCOMPARE(w->source().toLocalFile(), file);
        QCOMPARE(w->source().fragment(), QStringLiteral("kontext-3"));
    }

    void missingFileIsReported()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        // An empty temporary folder has no help file.
        datafiles::setProgramDir(empty.path());
        help::showContext(5);
        QTextBrowser *w = help::window();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->toPlainText().trimmed(), QStringLiteral("Die Hilfedatei pelarix.html wurde nicht gefunden."));

        // A file that turns up later is shown.
        datafiles::setProgramDir(m_helpDir);
        // The same window w loads the file now found; restoring the folder also serves the cases
        // that follow.
        help::showContext(5);
        QCOMPARE(w->source().fragment(), QStringLiteral("kontext-5"));
        QVERIFY(w->toPlainText().contains(QStringLiteral("Das Kartenfenster")));
    }
};

QTEST_MAIN(TestHelpWindow)
#include "test_helpwindow.moc"
