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

    QTextEdit *ErgRtf = nullptr;

    static QString captionFor(const QString &name);
};
