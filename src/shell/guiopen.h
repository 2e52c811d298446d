#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTextEdit;
class TWendmark;

// The opening chooser: explains the three ways to the map figures and opens one of them.
// It frees itself when it closes; each use creates a fresh one.
class TGUI_open : public QDialog {
    Q_OBJECT
public:
    explicit TGUI_open(TWendmark *frame);

    // Creates a chooser and shows it modally; the frame's chooser factory.
    static void showModal(TWendmark *frame);

    // The explanatory text and the surname that begins its editors' block.
    static QString explanatoryText();
    static QString firstEditor();
    // How many characters from the first editor's surname are set in bold black.
    static constexpr int editorsLength = 127;

    QTextEdit *richEdit() const { return RichEdit1; }

    void BitBtn1Click(); // numeral 3: scenario interface
    void BitBtn2Click(); // numeral 2: model structure diagram
    void BitBtn3Click(); // numeral 1: book contents
    void BitBtn4Click(); // "Pelarix beenden"

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();

    QPointer<TWendmark> m_frame;
    QTextEdit *RichEdit1 = nullptr;
    QLabel *Memo1 = nullptr;
    QWidget *Image1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QLabel *StaticText1 = nullptr;
    QLabel *StaticText2 = nullptr;
    QLabel *StaticText3 = nullptr;
};
