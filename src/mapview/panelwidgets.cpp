/*
 * Helpers that build fixed-position Qt widgets for the map window's side pages: a font, a
 * flat-coloured widget, a bevelled panel, a label and a read-only note without frame or scroll
 * bars. scrollingContent takes a page's existing children into a new content widget and creates
 * the scroll area through its reference argument, and the caller then puts the content into that
 * area.
 */
#include "panelwidgets.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

namespace panelwidgets {

QFont sansFont(int pixelHeight, bool bold, const QString &family)
{
    QFont f(family);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

void makeFlat(QWidget *w)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    w->setPalette(pal);
}

QLabel *staticText(QWidget *parent, const QString &text, int left, int top, const QFont &font)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    l->move(left, top);
    l->adjustSize();
    return l;
}

QFrame *bevelPanel(QWidget *parent, int left, int top, int width, int height)
{
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(left, top, width, height);
    auto *inner = new QFrame(panel);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    inner->setGeometry(2, 2, width - 4, height - 4);
    return panel;
}

QPlainTextEdit *sourceNote(QWidget *parent, const QString &text, int left, int top, int width, int height)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setPlainText(text);
    memo->setReadOnly(true);
    memo->setFrameStyle(QFrame::NoFrame);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setFont(sansFont(10));
    memo->document()->setDocumentMargin(0);
    makeFlat(memo);
    memo->setGeometry(left, top, width, height);
    return memo;
}

QWidget *scrollingContent(QWidget *page, QScrollArea *&area, const QString &name)
{
    area = new QScrollArea(page);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(false);
    area->verticalScrollBar()->setFixedWidth(10);
    auto *content = new QWidget;
    const QList<QWidget *> children = page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child == area)
            continue;
        const QRect at = child->geometry();
        const bool shown = !child->isHidden();
        child->setParent(content);
        child->setGeometry(at);
        child->setVisible(shown);
    }
    return content;
}

} // namespace panelwidgets
