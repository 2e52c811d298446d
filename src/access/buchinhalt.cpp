/*
 * Builds the book contents window: a one-column tree filled from the book's node table, six glyph
 * buttons in two columns beside it, and a painted logo below them. Clicking a node stores its
 * figure reference in the frame as the current figure. The view button, the text button and a
 * double click on a leaf all act on that shared current figure, opening a map window or showing
 * the figure's text file. The four remaining buttons collapse the tree or open it to a chosen
 * depth. The constructor must build the tree before FormCreate, which expands the tree's first
 * top-level item.
 */
#include "buchinhalt.h"

#include "accessart.h"
#include "booktree.h"
#include "datafiles.h"
#include "infotext.h"
#include "messages.h"
#include "pictview.h"
#include "wendmark.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>
#include <array>

namespace {

// The logo is a picture larger than the space left for it; the window cuts it off.
class Logo : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The logo is always painted at its full 285 x 162 layout size from the widget's origin. The
    // widget sits at x 544 in a 632-pixel-wide client, so only the left 88 pixels show.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        accessart::paintLogo(p, QRectF(0, 0, accessart::kLogoWidth, accessart::kLogoHeight));
    }
};

// Text colour for the window and its buttons; the tree sets its own black text.
const QColor kMaroon(128, 0, 0);

// Rows as high as their text wrapped in the width left beside the indentation and the image;
// the tree itself measures them against the whole column.
class WrappingRows : public QStyledItemDelegate {
public:
    explicit WrappingRows(QTreeWidget *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    // The depth counts the node and each of its ancestors, so a top-level node has depth 1 and a
    // figure under root, chapter and section has depth 4. With a 1-pixel frame and a 16-pixel
    // scroll bar, the viewport is 537 - 2 - 16 = 519. A figure row then gets 519 - 4 * 19 - 16 -
    // 14 = 413 pixels for its text.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        int depth = 1;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++depth;
        // As wide as the viewport with its scroll bar, which comes as soon as the tree opens up.
        const int viewport = m_tree->width() - 2 * m_tree->frameWidth() -
                             m_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_tree);
        // Falls back to the base hint when indentation and icon leave no room, for example before
        // the tree has its real width.
        const int width = viewport - m_tree->indentation() * depth - m_tree->iconSize().width() - kTextMargins;
        if (width <= 0)
            return size;
        // The 10000-pixel height only bounds the measurement, so the wrapped text is measured
        // whole and never clipped.
        const QRect text = QFontMetrics(option.font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap,
                                                                  index.data(Qt::DisplayRole).toString());
        // The row never gets lower than the base hint; the 4 pixels add space above and below the
        // wrapped text.
        size.setHeight(std::max(size.height(), text.height() + 4));
        return size;
    }

private:
    // Pixels subtracted, besides indentation and icon, before the text's wrap width is measured.
    static constexpr int kTextMargins = 14;
    // The tree is the delegate's parent, and its width, frame, indentation and icon size feed each
    // row's wrap width.
    QTreeWidget *m_tree;
};

} // namespace

TBuchinhalt::TBuchinhalt(TWendmark *frame) : MdiForm(frame, nullptr, QStringLiteral("Buchinhalt"))
{
    setCaption(QStringLiteral("Buchinhalt"));
    QFont f = font();
    // The second family is used where the first is not installed.
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, kMaroon);
    pal.setColor(QPalette::ButtonText, kMaroon);
    setPalette(pal);

    // Must run before FormCreate, which expands the first top-level item of this tree.
    createTree();

    using accessart::Glyph;
    // Buttons in neighbouring columns and rows overlap by one pixel, since 539 + 47 = 586 > 585
    // and 3 + 52 = 55 > 54.
    BitBtn1 = createButton("BitBtn1", QRect(539, 3, 47, 52), Glyph::View);
    TextBtn = createButton("TextBtn", QRect(585, 3, 46, 52), Glyph::Text);
    minBtn = createButton("minBtn", QRect(539, 54, 47, 52), Glyph::Collapse);
    stufe1Btn = createButton("stufe1Btn", QRect(585, 54, 46, 52), Glyph::Level1);
    stufe2Btn = createButton("stufe2Btn", QRect(539, 105, 47, 52), Glyph::Level2);
    stufe3Btn = createButton("stufe3Btn", QRect(585, 105, 46, 52), Glyph::Level3);
    connect(BitBtn1, &QPushButton::clicked, this, &TBuchinhalt::viewbtnClick);
    connect(TextBtn, &QPushButton::clicked, this, &TBuchinhalt::textbtnClick);
    connect(minBtn, &QPushButton::clicked, this, &TBuchinhalt::minBtnClick);
    connect(stufe1Btn, &QPushButton::clicked, this, &TBuchinhalt::stufe1BtnClick);
    connect(stufe2Btn, &QPushButton::clicked, this, &TBuchinhalt::stufe2BtnClick);
    connect(stufe3Btn, &QPushButton::clicked, this, &TBuchinhalt::stufe3BtnClick);

    Image1 = new Logo(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(544, 287, accessart::kLogoWidth, accessart::kLogoHeight);
    // lower() places the logo beneath the window's other children in stacking order.
    Image1->lower();

    // The tree fills the client's height from y 3 to 453, and the buttons stand right of its
    // 537-pixel width.
    setClientSize(632, 453);
    setToolWindowBorder();
    centerInFrame();
    // The tree is expanded before the window is first shown and activated.
    FormCreate();
    showForm();
    activate();
}

TBuchinhalt::~TBuchinhalt() = default;

void TBuchinhalt::createTree()
{
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setGeometry(0, 3, 537, 450);
    TreeView1->setColumnCount(1);
    TreeView1->setHeaderHidden(true);
    // Long titles wrap within the window's width: read whole without scrolling sideways.
    TreeView1->header()->setStretchLastSection(true);
    TreeView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // With the column stretched to the viewport and no horizontal scrolling, long titles can only
    // wrap, and WrappingRows makes their rows tall enough.
    TreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TreeView1->setWordWrap(true);
    TreeView1->setTextElideMode(Qt::ElideNone);
    TreeView1->setItemDelegate(new WrappingRows(TreeView1));
    // The delegate reads these 19 pixels per depth step back when it computes the wrap width.
    TreeView1->setIndentation(19);
    TreeView1->setIconSize(QSize(16, 16));
    // The view button set up in createButton takes the focus by Tab instead.
    TreeView1->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(13);
    TreeView1->setFont(font);
    QPalette pal = TreeView1->palette();
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    // The selection stays visible when the tree loses the focus.
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    TreeView1->setPalette(pal);

    // Indexed by each node's image value, 0 to 2, in the order of booktree::Image.
    const std::array<QIcon, 3> images{accessart::nodeIcon(0), accessart::nodeIcon(1), accessart::nodeIcon(2)};
    // parents[k] holds the last item created at level k. Because nodes arrive depth first,
    // parents[level - 1] is the nearest earlier node one level up. For example, a level-3 figure
    // attaches to the section created most recently. The four slots cover levels 0 to 3.
    std::array<QTreeWidgetItem *, 4> parents{};
    for (const booktree::Node &node : booktree::nodes()) {
        auto *item = node.level == 0 ? new QTreeWidgetItem(TreeView1)
                                     : new QTreeWidgetItem(parents[size_t(node.level - 1)]);
        item->setText(0, booktree::text(node));
        item->setIcon(0, images[size_t(node.image)]);
        // The reference is read back on click; a node without a figure keeps -1 here.
        item->setData(0, ReferenceRole, node.reference);
        item->setData(0, ImageRole, node.image);
        // Only nodes whose reference is above 9 get a tooltip.
        if (booktree::isFigureReference(node.reference))
            item->setToolTip(0, booktree::toolTip(node));
        // Recorded after the item is created, so that the following deeper nodes attach to it.
        parents[size_t(node.level)] = item;
    }

    // The slots ignore the clicked item and read the selection instead.
    connect(TreeView1, &QTreeWidget::itemClicked, this, &TBuchinhalt::TreeView1Click);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TBuchinhalt::TreeView1DblClick);
}

QPushButton *TBuchinhalt::createButton(const char *name, const QRect &geometry, accessart::Glyph glyph)
{
    auto *button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setIcon(accessart::glyphIcon(glyph));
    button->setIconSize(QSize(accessart::kGlyphSize, accessart::kGlyphSize));
    // The buttons take focus by Tab and by click, unlike the tree.
    button->setFocusPolicy(Qt::StrongFocus);
    // Enter on the focused button presses it, as the space bar does.
    button->setAutoDefault(true);
    return button;
}

void TBuchinhalt::FormCreate()
{
    // Opens only the first top-level item, so the window starts with the chapters visible.
    if (QTreeWidgetItem *root = TreeView1->topLevelItem(0))
        root->setExpanded(true);
}

void TBuchinhalt::FormActivate()
{
    // Called on activation; it raises this window above its siblings.
    bringToFront();
}

QTreeWidgetItem *TBuchinhalt::selectedNode() const
{
    // Returns the first selected item, or nullptr when nothing is selected.
    const QList<QTreeWidgetItem *> selected = TreeView1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Any node's reference becomes the current figure, including -1 or a value of 9 or less; the view
// and text buttons then do nothing. Focus moves to the auto-default view button, so Enter then
// opens the figure.
void TBuchinhalt::TreeView1Click()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node)
        return;
    BitBtn1->setFocus();
    frame()->setCurrentFigure(node->data(0, ReferenceRole).toInt());
}

void TBuchinhalt::TreeView1DblClick()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node)
        return;
    frame()->setCurrentFigure(node->data(0, ReferenceRole).toInt());
    // A node with children never opens a figure, even if it carries a figure reference.
    if (booktree::isFigureReference(frame()->currentFigure()) && node->childCount() == 0)
        viewbtnClick();
}

void TBuchinhalt::viewbtnClick()
{
    if (!booktree::isFigureReference(frame()->currentFigure()))
        return;
    // The map window is created with this browser as its owner, and one new window opens for each
    // press.
    auto *view = new TPictView(frame(), this);
    view->ShowFigure(QString::number(frame()->currentFigure()));
}

void TBuchinhalt::textbtnClick()
{
    if (!booktree::isFigureReference(frame()->currentFigure()))
        return;
    // For example, current figure 123 gives "data/tifs/abb123.txt", resolved by datafiles::path.
    const QString path = datafiles::path(QStringLiteral("data/tifs/abb%1.txt").arg(frame()->currentFigure()));
    // Unreadable is as good as missing; a huge file shows its start and says so.
    const datafiles::FileRead text = datafiles::readFile(path);
    if (!text.opened) {
        messages::information(QStringLiteral("Textinformation noch nicht erstellt!"));
        return;
    }
    // summary sets this flag when the file's content could not all be read. The text is shown
    // first, then the note about a cut file, then the note about damage.
    bool damaged = false;
    messages::plain(InfoText::summary(text.data, &damaged));
    if (text.cut)
        messages::information(datafiles::cutMessage(path));
    if (damaged)
        messages::information(datafiles::damagedMessage(path));
}

void TBuchinhalt::minBtnClick()
{
    // Collapses the first top-level item too, so only that item remains visible.
    TreeView1->collapseAll();
}

void TBuchinhalt::stufe1BtnClick()
{
    // Collapses everything, then reopens the first top-level item, so the chapters show and
    // nothing below them does.
    TreeView1->collapseAll();
    if (QTreeWidgetItem *root = TreeView1->topLevelItem(0))
        root->setExpanded(true);
}

void TBuchinhalt::stufe2BtnClick()
{
    TreeView1->collapseAll();
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    if (!root)
        return;
    // The first top-level item and each chapter are expanded, so the sections show but no figures
    // do.
    root->setExpanded(true);
    for (int i = 0; i < root->childCount(); ++i)
        root->child(i)->setExpanded(true);
}

void TBuchinhalt::stufe3BtnClick()
{
    // Opens every node, so every figure leaf shows.
    TreeView1->expandAll();
}
