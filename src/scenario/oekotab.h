#pragma once

#include "mdiform.h"

class QTextEdit;

// The economics window: one rich-text table of the book.
class Toekotab : public MdiForm {
    Q_OBJECT
public:
    // owner: the window that opened it; it closes with its owner.
    Toekotab(TWendmark *frame, QWidget *owner);

    // Loads data/gams/<name>.rtf; a missing file is reported and the window stays empty.
    void ShowTable(const QString &name);

    static QString captionFor(const QString &name);

private:
    // Controls, named as in the window's layout; tests find them by these object names.
    QTextEdit *ErgRtf = nullptr;
};
