#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class QTextEdit;

// The Info box with the publication credits. Created once; "Info" shows it again and again.
class TInfo : public QDialog {
    Q_OBJECT
public:
    explicit TInfo(QWidget *parent);

    static QString credits();

    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QFrame *Panel1 = nullptr;
    QTextEdit *Memo1 = nullptr;
    QWidget *Image1 = nullptr;
    QPushButton *Button1 = nullptr;
};
