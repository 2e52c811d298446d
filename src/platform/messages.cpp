#include "messages.h"

#include "titlebar.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>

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

QString appTitle()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Pelarix") : name;
}

void deliver(const Message &m)
{
    if (currentSink()) {
        currentSink()(m);
        return;
    }
    QMessageBox box(m.kind == Kind::Error ? QMessageBox::Critical : QMessageBox::Information, m.caption,
                    m.text, QMessageBox::Ok, parentWidget());
    // A short text makes a box too narrow for the title bar to show its caption whole.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        grid->addItem(
            new QSpacerItem(captionWidth(m.caption, &box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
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

} // namespace messages
