/*
 * Qt Test cases on ChooserFixture build a TGUI_open chooser on the stack and inspect the
 * QTextDocument behind its rich edit: the editor's settings, the character formats of the numbered
 * paragraph headings, of the closing hints and of the editors' block, and the caret after showing.
 * formatAt reads the format of a single character, and the cases take positions found in the plain
 * text as document positions. Every case switches off delete-on-close before anything can close
 * the window.
 */
#include "chooserfixture.h"

#include "guiopen.h"

#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

using namespace choosertest;

namespace {

// The format of the character at pos (a cursor reports the character before it).
QTextCharFormat formatAt(QTextDocument *doc, int pos)
{
    QTextCursor cursor(doc);
    // One past pos, since a cursor reports the character before it: pos 0 gives position 1 and so
    // the first character's format.
    cursor.setPosition(pos + 1);
    return cursor.charFormat();
}

} // namespace

// The chooser's text: read-only and unwrapped, its paragraph numbers, hints and editors'
// block formatted as the book has them, the caret at its start.
class TestChooserText : public ChooserFixture {
    Q_OBJECT

private slots:
    void initTestCase() { prepare(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    void richEditIsReadOnlyUnwrapped()
    {
        TGUI_open chooser(nullptr);
        // The chooser lives on the stack, so it must not delete itself when closed.
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        QTextEdit *edit = chooser.richEdit();
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->lineWrapMode(), QTextEdit::NoWrap);
        QCOMPARE(edit->frameShape(), QFrame::NoFrame);
        QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The text area takes the window's button colour as its background.
        QCOMPARE(edit->palette().color(QPalette::Base), chooser.palette().color(QPalette::Button));
        const QStringList lines = edit->toPlainText().split(QLatin1Char('\n'));
        // The line count must lie between 40 and 60, and the message shows the actual count.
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
        // Searching with the newline in front finds the heading at a line start; +1 steps past the
        // newline, and a miss (-1) gives 0, which the next check rejects.
        const int at = text.indexOf(QLatin1Char('\n') + paragraph) + 1;
        QVERIFY(at > 0);
        // It is the first whole-word occurrence of its number.
        QCOMPARE(doc->find(paragraph.left(2), 0, QTextDocument::FindWholeWords).selectionStart(), at);
        // Both the digit and the dot carry the heading format.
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
        // The hint must follow the heading that introduces the closing hints.
        QVERIFY(at > text.indexOf(QStringLiteral("Und noch zwei Hinweise:")));
        for (int i = 0; i < 2; ++i) {
            const QTextCharFormat f = formatAt(doc, at + i);
            // Absent properties mean the characters carry no format of their own and show in the
            // editor's default.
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
        // The block lies in the text and before the first numbered paragraph.
        QVERIFY(start > 0);
        QVERIFY(start < text.indexOf(QStringLiteral("\n1. ")));
        // The 127 characters span the editors' names and the title in quotation marks.
        const QString block = text.mid(start, TGUI_open::editorsLength);
        QVERIFY2(block.endsWith(QStringLiteral("für eine Agrarregion“")), qPrintable(block));
        QVERIFY(block.contains(QStringLiteral("(Hrsg.):\n„Dorvandel")));
        // The character right after the counted length is a line end, so editorsLength ends the
        // block exactly at the end of its line.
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
        // A character three places before the block has no weight set, so the bold does not begin
        // earlier.
        const QTextCharFormat before = formatAt(doc, start - 3);
        QVERIFY(!before.hasProperty(QTextFormat::FontWeight));
    }

    void caretAtStartWithoutSelection()
    {
        TGUI_open chooser(nullptr);
        chooser.setAttribute(Qt::WA_DeleteOnClose, false);
        // Checked once the window is exposed, so anything done on showing, such as moving the
        // caret or scrolling, has already happened.
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        const QTextCursor cursor = chooser.richEdit()->textCursor();
        QCOMPARE(cursor.position(), 0);
        QVERIFY(!cursor.hasSelection());
        QCOMPARE(chooser.richEdit()->verticalScrollBar()->value(), 0);
    }
};

QTEST_MAIN(TestChooserText)
#include "test_chooser_text.moc"
