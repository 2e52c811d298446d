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

protected:
    void FormDeactivate() override;

private:
    // Controls, named as in the window's layout; tests find them by these object names.
    QLabel *Image1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
};
