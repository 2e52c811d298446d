#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every message box of the program goes through here, so that tests can record
// what a user would have seen instead of waiting for a click.
namespace messages {

enum class Kind {
    Information, // information box, caption "Information", one OK button
    Plain,       // plain box with the application title as caption
    Error        // the general error box (I/O error, range error)
};

struct Message {
    Kind kind;
    QString caption;
    QString text;
};

using Sink = std::function<void(const Message &)>;

// Information box: caption "Information", one "OK" button.
void information(const QString &text);
// Plain message box with the application title ("Pelarix") as caption.
void plain(const QString &text);
// "I/O-Fehler %d" with the operating system's error code.
void ioError(int code);
// "Bereichsüberschreitung".
void rangeError();
// Any other error text, shown in the general error box.
void error(const QString &text);

QString ioErrorText(int code);
QString rangeErrorText();

// Replaces the boxes; returns the previous sink. An empty sink restores the boxes.
Sink setSink(Sink sink);
// The parent for the boxes (the frame); may be null.
void setParentWidget(QWidget *parent);

// The program is ending (a signal): the boxes that are open close, and what would be shown
// from now on is logged instead, so that nothing waits for a click.
void endAll();
bool ending();

} // namespace messages
