#pragma once

#include "mdiform.h"

class QLabel;
class QPlainTextEdit;

// The small info window of the results menu: only the book's scenario results are offered.
// It closes as soon as another window becomes active.
class TErgInfo : public MdiForm {
    Q_OBJECT
public:
    explicit TErgInfo(TWendmark *frame);

    QLabel *Image1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

protected:
    void FormDeactivate() override;
};
