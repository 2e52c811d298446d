/*
 * Delivers messages to the user. Each public call builds a Message with a kind, a caption and a
 * text, then passes it to deliver. deliver logs the message while the program is ending, hands it
 * to an installed sink, or shows a modal box, using a scrolling dialog for long texts. Every box
 * shown is tracked so that endAll can close it. The parent for boxes is held in a QPointer and
 * becomes null if that widget is deleted.
 */
#include "messages.h"

#include "titlebar.h"

#include <QApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QList>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace messages {
namespace {

Sink &currentSink()
{
    static Sink sink;
    return sink;
}

QPointer<QWidget> &parentWidget()
{
    static QPointer<QWidget> parent;
    return parent;
}

// Entries are QPointers, so a box destroyed while listed turns into null instead of a dangling
// pointer.
QList<QPointer<QDialog>> &openBoxes()
{
    static QList<QPointer<QDialog>> boxes;
    return boxes;
}

// Shows a box until it is answered or the program ends.
void run(QDialog &box)
{
    openBoxes().append(&box);
    box.exec();
    openBoxes().removeAll(&box);
    // This also drops entries whose dialogs were destroyed in the meantime.
    openBoxes().removeAll(nullptr);
}

// A text too long for a message box (a long file's text, many files named): it scrolls in a
// box that fits the screen.
bool isLong(const QString &text)
{
    // For example, a text of 1501 characters, or one with 26 line breaks, counts as long.
    return text.size() > 1500 || text.count(QLatin1Char('\n')) > 25;
}

void showLong(const Message &m)
{
    QDialog box(parentWidget());
    box.setWindowTitle(m.caption);
    auto *layout = new QVBoxLayout(&box);
    auto *view = new QPlainTextEdit(&box);
    view->setReadOnly(true);
    view->setPlainText(m.text);
    layout->addWidget(view);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // The box is 640 by 480, shrunk to 80 percent of the screen's free area when that is smaller.
    // A free area of 600 by 400 gives 480 by 320.
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    box.resize(QSize(640, 480).boundedTo(area * 0.8));
    run(box);
}

bool &endingFlag()
{
    static bool flag = false;
    return flag;
}

QString appTitle()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Pelarix") : name;
}

void deliver(const Message &m)
{
    // After endAll no box is shown, and at most 2000 characters of the text reach the log.
    if (endingFlag()) {
        qWarning().noquote() << "not shown while ending:" << m.text.left(2000);
        return;
    }
    // A sink takes every message whatever its length, before any box is built.
    if (currentSink()) {
        currentSink()(m);
        return;
    }
    if (isLong(m.text)) {
        showLong(m);
        return;
    }
    // A Plain message gets the information icon, as Information does.
    QMessageBox box(m.kind == Kind::Error ? QMessageBox::Critical : QMessageBox::Information, m.caption,
                    m.text, QMessageBox::Ok, parentWidget());
    // A short text makes a box too narrow for the title bar to show its caption whole.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        // The spacer sits in a new bottom row across all columns, so the box is at least as wide
        // as captionWidth reports.
        grid->addItem(
            new QSpacerItem(captionWidth(m.caption, &box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    run(box);
}

} // namespace

void information(const QString &text)
{
    deliver({Kind::Information, QStringLiteral("Information"), text});
}

void plain(const QString &text)
{
    deliver({Kind::Plain, appTitle(), text});
}

QString ioErrorText(int code)
{
    return QStringLiteral("I/O-Fehler %1").arg(code);
}

QString rangeErrorText()
{
    return QStringLiteral("Bereichsüberschreitung");
}

void ioError(int code)
{
    deliver({Kind::Error, appTitle(), ioErrorText(code)});
}

void rangeError()
{
    deliver({Kind::Error, appTitle(), rangeErrorText()});
}

void error(const QString &text)
{
    deliver({Kind::Error, appTitle(), text});
}

Sink setSink(Sink sink)
{
    Sink old = std::move(currentSink());
    currentSink() = std::move(sink);
    return old;
}

void setParentWidget(QWidget *parent)
{
    parentWidget() = parent;
}

void endAll()
{
    // The flag is set first, so a message raised while the boxes close is logged instead of
    // opening a new box.
    endingFlag() = true;
    // The loop runs over a copy, because each run() removes its own box from the list once its
    // exec returns.
    const QList<QPointer<QDialog>> boxes = openBoxes();
    for (const QPointer<QDialog> &box : boxes) {
        if (box)
            box->done(QDialog::Accepted);
    }
}

bool ending()
{
    return endingFlag();
}

} // namespace messages
