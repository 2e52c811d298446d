#pragma once

#include "mdiform.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TWendmark;

namespace accessart {
enum class Glyph;
} // namespace accessart

// The book contents browser: the book's table of contents as a tree with every map figure as
// a leaf; figures open in map windows owned by the browser.
class TBuchinhalt : public MdiForm {
    Q_OBJECT
public:
    explicit TBuchinhalt(TWendmark *frame);
    ~TBuchinhalt() override;

    // Item data of the tree's nodes (column 0).
    static constexpr int ReferenceRole = Qt::UserRole;
    static constexpr int ImageRole = Qt::UserRole + 1;

    void TreeView1Click();
    void TreeView1DblClick();
    void viewbtnClick();
    void textbtnClick();
    void minBtnClick();
    void stufe1BtnClick();
    void stufe2BtnClick();
    void stufe3BtnClick();

protected:
    void FormActivate() override;

private:
    // Controls, named as in the window's layout; tests find them by these object names.
    QTreeWidget *TreeView1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // view
    QPushButton *TextBtn = nullptr;
    QPushButton *minBtn = nullptr;
    QPushButton *stufe1Btn = nullptr;
    QPushButton *stufe2Btn = nullptr;
    QPushButton *stufe3Btn = nullptr;
    QWidget *Image1 = nullptr;
    void FormCreate();
    void createTree();
    QPushButton *createButton(const char *name, const QRect &geometry, accessart::Glyph glyph);
    QTreeWidgetItem *selectedNode() const;
};
