#include "common/testsupport.h"

#include "appicon.h"
#include "fonts.h"
#include "guiopen.h"
#include "info.h"
#include "mdiform.h"
#include "wendmark.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// The format of the character at pos (a cursor reports the character before it).
QTextCharFormat formatAt(QTextDocument *doc, int pos)
{
    QTextCursor cursor(doc);
    cursor.setPosition(pos + 1);
    return cursor.charFormat();
}

int countNear(const QImage &image, const QColor &color, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - color.red()) <= tolerance
                && std::abs(c.green() - color.green()) <= tolerance && std::abs(c.blue() - color.blue()) <= tolerance)
                ++n;
        }
    return n;
}

// Runs fn against the chooser that TGUI_open::showModal puts up, once it is shown.
void withShownChooser(TWendmark *frame, std::function<void(TGUI_open *)> fn)
{
    QTimer::singleShot(0, frame, [frame, fn] {
        TGUI_open *chooser = frame->findChild<TGUI_open *>();
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        fn(chooser);
        // Never leave a modal dialog waiting for a person.
        if (chooser->isVisible())
            chooser->reject();
    });
}

} // namespace

class TestChooser : public QObject {
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    MessageRecorder *m_messages = nullptr;
    QPointer<TWendmark> m_frame;
    QStringList m_created;

    QString workPath() const { return m_dir->path() + QStringLiteral("/_mbnvqunq$"); }

    TWendmark *makeFrame()
    {
        m_frame = new TWendmark(workPath());
        const struct {
            TWendmark::Access kind;
            const char *caption;
        } kinds[] = {{TWendmark::Access::Szenario, "Szenario-Benutzeroberfläche"},
                     {TWendmark::Access::Struktogramm, "Struktogramm"},
                     {TWendmark::Access::Buchinhalt, "Buchinhalt"}};
        for (const auto &k : kinds) {
            const QString caption = QString::fromUtf8(k.caption);
            m_frame->setAccessFactory(k.kind, [this, caption](TWendmark *frame) {
                auto *form = new MdiForm(frame, nullptr, QStringLiteral("Dummy"));
                form->setCaption(caption);
                form->showForm();
                m_created << caption;
                return form;
            });
        }
        return m_frame;
    }

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
        datafiles::setProgramDir(buildDir());
    }

    void init()
    {
        m_dir = new QTemporaryDir;
        m_messages = new MessageRecorder;
        m_created.clear();
    }

    void cleanup()
    {
        delete m_frame.data();
        delete m_messages;
        delete m_dir;
    }

    void fontsAreSubstituted_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("used");
        QTest::newRow("MS Sans Serif") << "MS Sans Serif" << "Liberation Sans";
        QTest::newRow("Arial") << "Arial" << "Liberation Sans";
        QTest::newRow("Arial Narrow") << "Arial Narrow" << "Liberation Sans Narrow";
        QTest::newRow("Times New Roman") << "Times New Roman" << "Liberation Serif";
    }

    void fontsAreSubstituted()
    {
        QFETCH(QString, requested);
        QFETCH(QString, used);
        if (QFontDatabase::hasFamily(requested))
            QSKIP("the requested font is installed here");
        QCOMPARE(QFontInfo(QFont(requested)).family(), used);
    }

    void dialogLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("RichEdit1") << "RichEdit1" << QRect(8, 22, 335, 313);
        QTest::newRow("Memo1") << "Memo1" << QRect(337, 22, 224, 61);
        QTest::newRow("Image1") << "Image1" << QRect(576, 8, 117, 70);
        QTest::newRow("BitBtn3") << "BitBtn3" << QRect(357, 101, 66, 64);
        QTest::newRow("BitBtn2") << "BitBtn2" << QRect(357, 164, 66, 64);
        QTest::newRow("BitBtn1") << "BitBtn1" << QRect(357, 225, 66, 64);
        QTest::newRow("BitBtn4") << "BitBtn4" << QRect(357, 299, 253, 36);
    }

    void dialogLayout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Sie können wählen ... !"));
        QCOMPARE(chooser.size(), QSize(621, 345));
        QCOMPARE(chooser.minimumSize(), chooser.maximumSize());
        QWidget *w = chooser.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), geometry);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("pixels");
        QTest::newRow("Memo1") << "Memo1" << "Dorvandel" << QPoint(337, 22) << 16;
        QTest::newRow("StaticText1") << "StaticText1" << "Buchinhalt" << QPoint(436, 120) << 16;
        QTest::newRow("StaticText2") << "StaticText2" << "Strukturdiagramm" << QPoint(436, 182) << 16;
        QTest::newRow("StaticText3") << "StaticText3" << "Benutzeroberfläche" << QPoint(436, 244) << 17;
        QTest::newRow("BitBtn4") << "BitBtn4" << "Pelarix beenden" << QPoint(357, 299) << 17;
    }

    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QPoint, at);
        QFETCH(int, pixels);
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QWidget *w = chooser.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->pos(), at);
        QCOMPARE(w->font().pixelSize(), pixels);
        QVERIFY(w->font().bold());
        if (auto *label = qobject_cast<QLabel *>(w))
            QCOMPARE(label->text(), text);
        else
            QCOMPARE(qobject_cast<QPushButton *>(w)->text(), text);
    }

    void defaultFontAndFirstFocus()
    {
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(chooser.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(chooser.font().pixelSize(), 10);
        auto *memo = chooser.findChild<QLabel *>(QStringLiteral("Memo1"));
        QCOMPARE(memo->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(memo->alignment() & Qt::AlignRight);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QCOMPARE(chooser.focusWidget(), chooser.findChild<QWidget *>(QStringLiteral("BitBtn3")));
    }

    void richEditIsReadOnlyUnwrapped()
    {
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QTextEdit *edit = chooser.richEdit();
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->lineWrapMode(), QTextEdit::NoWrap);
        QCOMPARE(edit->frameShape(), QFrame::NoFrame);
        QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(edit->palette().color(QPalette::Base), chooser.palette().color(QPalette::Button));
        const QStringList lines = edit->toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 40 && lines.size() <= 60, qPrintable(QString::number(lines.size())));
    }

    void paragraphNumbersAreFormatted_data()
    {
        QTest::addColumn<QString>("paragraph"); // the line the number begins
        QTest::addColumn<QColor>("color");
        QTest::newRow("1. olive") << "1. Über die Abbildungsverweise" << QColor(128, 128, 0);
        QTest::newRow("2. green") << "2. Über das Modell-Strukturdiagramm" << QColor(0, 128, 0);
        QTest::newRow("3. teal") << "3. Über die Szenario-Benutzeroberfläche" << QColor(0, 128, 128);
    }

    void paragraphNumbersAreFormatted()
    {
        QFETCH(QString, paragraph);
        QFETCH(QColor, color);
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QTextDocument *doc = chooser.richEdit()->document();
        const QString text = doc->toPlainText();
        const int at = text.indexOf(QLatin1Char('\n') + paragraph) + 1;
        QVERIFY(at > 0);
        // It is the first whole-word occurrence of its number.
        QCOMPARE(doc->find(paragraph.left(2), 0, QTextDocument::FindWholeWords).selectionStart(), at);
        for (int i = 0; i < 2; ++i) {
            const QTextCharFormat f = formatAt(doc, at + i);
            QCOMPARE(f.fontPointSize(), 24.0);
            QCOMPARE(f.fontWeight(), int(QFont::Bold));
            QVERIFY(f.fontUnderline());
            QVERIFY(!f.fontItalic());
            QCOMPARE(f.foreground().color(), color);
            QCOMPARE(f.fontFamilies().toStringList(), QStringList{QStringLiteral("Arriba")});
        }
        // Only the two characters: the blank after the number keeps the box's font.
        const QTextCharFormat after = formatAt(doc, at + 2);
        QVERIFY(!after.hasProperty(QTextFormat::FontPointSize));
        QVERIFY(!after.fontUnderline());
    }

    void closingHintsAreNotFormatted_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::newRow("1.") << "1. Ein Klick in den olivgrünen Hintergrund";
        QTest::newRow("2.") << "2. Die eingebaute Hilfe";
    }

    void closingHintsAreNotFormatted()
    {
        QFETCH(QString, hint);
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QTextDocument *doc = chooser.richEdit()->document();
        const QString text = doc->toPlainText();
        QVERIFY(text.indexOf(QStringLiteral("Und noch zwei Hinweise:")) >= 0);
        const int at = text.indexOf(hint);
        QVERIFY(at > text.indexOf(QStringLiteral("Und noch zwei Hinweise:")));
        for (int i = 0; i < 2; ++i) {
            const QTextCharFormat f = formatAt(doc, at + i);
            QVERIFY(!f.hasProperty(QTextFormat::FontPointSize));
            QVERIFY(!f.hasProperty(QTextFormat::FontWeight));
            QVERIFY(!f.fontUnderline());
            QVERIFY(!f.hasProperty(QTextFormat::ForegroundBrush));
        }
    }

    void editorsBlockIsBoldBlack()
    {
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QTextDocument *doc = chooser.richEdit()->document();
        const QString text = doc->toPlainText();
        const int start = text.indexOf(TGUI_open::firstEditor());
        QVERIFY(start > 0);
        QVERIFY(start < text.indexOf(QStringLiteral("\n1. ")));
        // The 127 characters span the editors' names and the title in quotation marks.
        const QString block = text.mid(start, TGUI_open::editorsLength);
        QVERIFY2(block.endsWith(QStringLiteral("für eine Agrarregion“")), qPrintable(block));
        QVERIFY(block.contains(QStringLiteral("(Hrsg.):\n„Dorvandel")));
        QCOMPARE(text.at(start + TGUI_open::editorsLength), QLatin1Char('\n'));

        for (int i = 0; i < TGUI_open::editorsLength; ++i) {
            if (block.at(i) == QLatin1Char('\n'))
                continue; // a line end carries no character format of its own
            const QTextCharFormat f = formatAt(doc, start + i);
            QCOMPARE(f.fontWeight(), int(QFont::Bold));
            QCOMPARE(f.foreground().color(), QColor(Qt::black));
            QVERIFY(!f.fontUnderline());
            QVERIFY(!f.fontItalic());
            QVERIFY(!f.hasProperty(QTextFormat::FontPointSize));
            QVERIFY(!f.hasProperty(QTextFormat::FontFamilies));
        }
        const QTextCharFormat before = formatAt(doc, start - 3);
        QVERIFY(!before.hasProperty(QTextFormat::FontWeight));
    }

    void caretAtStartWithoutSelection()
    {
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        const QTextCursor cursor = chooser.richEdit()->textCursor();
        QCOMPARE(cursor.position(), 0);
        QVERIFY(!cursor.hasSelection());
        QCOMPARE(chooser.richEdit()->verticalScrollBar()->value(), 0);
    }

    void numeralPicturesAreSharp_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QColor>("color");
        QTest::newRow("1") << "BitBtn3" << QColor(128, 128, 0);
        QTest::newRow("2") << "BitBtn2" << QColor(0, 128, 0);
        QTest::newRow("3") << "BitBtn1" << QColor(0, 128, 128);
    }

    void numeralPicturesAreSharp()
    {
        QFETCH(QString, button);
        QFETCH(QColor, color);
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        auto *b = chooser.findChild<QPushButton *>(button);
        QVERIFY(b);
        QVERIFY(b->text().isEmpty());
        for (qreal dpr : {1.0, 2.0}) {
            const QPixmap pm = b->icon().pixmap(b->iconSize(), dpr);
            QCOMPARE(pm.size(), b->iconSize() * dpr);
            // Drawn at device resolution: the numeral's colour covers a real area.
            QVERIFY(countNear(pm.toImage(), color, 20) > int(20 * dpr * dpr));
        }
    }

    void buttonsOpenAccessWindows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("1 book contents")
            << "BitBtn3" << int(TWendmark::Access::Buchinhalt) << "Buchinhalt";
        QTest::newRow("2 structure diagram")
            << "BitBtn2" << int(TWendmark::Access::Struktogramm) << "Struktogramm";
        QTest::newRow("3 scenario interface")
            << "BitBtn1" << int(TWendmark::Access::Szenario) << "Szenario-Benutzeroberfläche";
    }

    void buttonsOpenAccessWindows()
    {
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        TWendmark *frame = makeFrame();

        // Twice, each time with a fresh chooser: the second shows the open window.
        for (int round = 0; round < 2; ++round) {
            QPointer<TGUI_open> seen;
            int result = -1;
            withShownChooser(frame, [&](TGUI_open *chooser) {
                seen = chooser;
                connect(chooser, &QDialog::finished, chooser, [&result](int r) { result = r; });
                chooser->findChild<QPushButton *>(button)->click();
            });
            TGUI_open::showModal(frame);
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY2(seen.isNull(), "the chooser frees itself when it closes");
        }
        QCOMPARE(m_created, QStringList{caption});
        MdiForm *form = frame->accessInstance(TWendmark::Access(kind));
        QVERIFY(form);
        QCOMPARE(form->caption(), caption);
        QVERIFY(!frame->isClosed());
    }

    void closeBoxOpensNothing()
    {
        TWendmark *frame = makeFrame();
        QPointer<TGUI_open> seen;
        int result = -1;
        withShownChooser(frame, [&](TGUI_open *chooser) {
            seen = chooser;
            connect(chooser, &QDialog::finished, chooser, [&result](int r) { result = r; });
            chooser->close();
        });
        TGUI_open::showModal(frame);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(seen.isNull());
        QVERIFY(m_created.isEmpty());
        QVERIFY(!frame->isClosed());
        QVERIFY(QFileInfo(workPath()).isDir());
    }

    void infoBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Panel1") << "Panel1" << QRect(7, 9, 258, 252);
        QTest::newRow("Memo1") << "Memo1" << QRect(15, 10, 219, 164);
        QTest::newRow("Image1") << "Image1" << QRect(15, 193, 41, 37);
        QTest::newRow("Button1") << "Button1" << QRect(112, 269, 52, 21);
    }

    void infoBox()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        TInfo info(nullptr);
        QCOMPARE(info.windowTitle(), QStringLiteral("Info"));
        QCOMPARE(info.size(), QSize(271, 297));
        QVERIFY(info.font().bold());
        QWidget *w = info.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), geometry);
    }

    void infoBoxCreditsAndPanel()
    {
        TInfo info(nullptr);
        auto *panel = info.findChild<QFrame *>(QStringLiteral("Panel1"));
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        auto *memo = info.findChild<QTextEdit *>(QStringLiteral("Memo1"));
        QCOMPARE(memo->parentWidget(), panel);
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->font().pixelSize(), 11);
        QVERIFY(memo->font().bold());
        const QString credits = memo->toPlainText();
        for (const char *part : {"©", "Programm:", "Gefördert"})
            QVERIFY2(credits.contains(QString::fromUtf8(part)), part);
        QCOMPARE(info.findChild<QPushButton *>(QStringLiteral("Button1"))->text(), QStringLiteral("OK"));
    }

    void infoBoxShownAgainAndAgain()
    {
        TWendmark *frame = makeFrame();
        auto *info = new TInfo(frame);
        frame->setInfoBox(info);
        QPointer<TInfo> guard(info);
        for (int round = 0; round < 2; ++round) {
            int result = -1;
            QTimer::singleShot(0, info, [info, &result] {
                QVERIFY(info->isVisible());
                connect(info, &QDialog::finished, info, [&result](int r) { result = r; }, Qt::SingleShotConnection);
                info->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
                if (info->isVisible())
                    info->reject();
            });
            frame->info1Click();
            QCOMPARE(result, int(QDialog::Accepted));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(!guard.isNull(), "the Info box is kept for the next time");
            QVERIFY(!info->isVisible());
        }
    }

    void frameIcon()
    {
        const QIcon icon = pelarixIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (int s : {16, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
            const QImage image = icon.pixmap(QSize(s, s), 1.0).toImage();
            QCOMPARE(image.size(), QSize(s, s));
            // The book's olive cover shows at every size.
            QVERIFY(countNear(image, QColor(128, 128, 0), 24) >= s * s / 40);
        }
    }

    // Last: it ends the application's event loop, as the program does.
    void beendenClosesFrameAndEndsProgram()
    {
        TWendmark *frame = makeFrame();
        QVERIFY(QFileInfo(workPath()).isDir());
        QTimer guard; // only for a failure: the loop would otherwise never end
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        QPointer<TGUI_open> seen;
        QTimer::singleShot(0, frame, [&] {
            withShownChooser(frame, [&](TGUI_open *chooser) {
                seen = chooser;
                chooser->findChild<QPushButton *>(QStringLiteral("BitBtn4"))->click();
            });
            TGUI_open::showModal(frame);
        });
        const int rc = QCoreApplication::exec();
        guard.stop();
        QCOMPARE(rc, 0);
        QVERIFY(frame->isClosed());
        QVERIFY(!QFileInfo::exists(workPath()));
        QVERIFY(seen.isNull());
        QVERIFY(m_created.isEmpty());
        QVERIFY(m_messages->seen.isEmpty());
    }
};

QTEST_MAIN(TestChooser)
#include "test_chooser.moc"
