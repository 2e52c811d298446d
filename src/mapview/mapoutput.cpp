/*
 * Prints a map window and exports its map as a georeferenced PNG. print() draws a text page and
 * then a picture of the window. On a real printer each of the two QPainter sessions is its own
 * job; a PDF gets one session split by newPage(). saveImage() renders the map at a device pixel
 * ratio derived from the requested width, then writes a world file, a .prj and a GDAL .aux.xml
 * beside the PNG. askAndSaveImage() asks for the width and the path, then calls saveImage().
 */
#include "mapoutput.h"

#include "crs.h"
#include "dialogs.h"
#include "mapcontrol.h"
#include "ownmap.h"
#include "messages.h"
#include "textflow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextLayout>

#include <cmath>

namespace mapoutput {

namespace {

// Caps both the width saveImage() accepts and the range of the dialog's spin box.
constexpr int kMaxImageWidth = 5000; // 100 MB in memory; image viewers still open it

// The text page: the lines one below the other by the font's line spacing, inside the
// printable area, a line too long for it broken (at a blank where there is one).
void textPage(QPrinter &printer, QPainter &p, const PrintTexts &texts)
{
    QFont f = p.font();
    f.setPointSize(18);
    p.setFont(f);
    const QFontMetricsF metrics(f, p.device());
    const double lineSpacing = metrics.lineSpacing();
    // Viewport coordinates start at 0,0, so every position below is relative to the printable
    // area.
    const QRectF area = QRectF(QPointF(0, 0), QSizeF(p.viewport().size()));
    // A third of an inch in from the printable area's edges.
    const double margin = std::min(p.device()->logicalDpiX() / 3.0, area.width() / 10.0);
    const double left = area.left() + margin;
    // The margin is at most a tenth of the width, so this keeps at least 0.8 of it; the floor of 1
    // only matters for a zero-width area.
    const double width = std::max(1.0, area.width() - 2 * margin);
    const double bottom = area.bottom() - margin;
    double y = area.top() + margin;

    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const auto line = [&](const QString &text) {
        QTextLayout layout(text, f, p.device());
        layout.setTextOption(option);
        layout.beginLayout();
        // Every line gets the full width, and the layout creates as many lines as the text needs.
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine())
            l.setLineWidth(width);
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine l = layout.lineAt(i);
            // A page break only when the line would cross the bottom and the page already holds a
            // line, so a line taller than the page is drawn instead of breaking pages forever.
            if (y + lineSpacing > bottom && y > area.top() + margin) {
                printer.newPage();
                y = area.top() + margin;
            }
            // Layout lines carry their own y inside the layout; subtracting it puts each one at
            // the running y.
            l.draw(&p, QPointF(left, y - l.y()));
            y += lineSpacing;
        }
        // An empty string lays out no lines but still takes one line's space, so blank lines in
        // title and info stay visible.
        if (layout.lineCount() == 0)
            y += lineSpacing;
    };
    const auto lines = [&](const QString &text) {
        for (const QString &l : text.split(QLatin1Char('\n')))
            line(l);
    };
    const auto gap = [&](int n) { y += n * lineSpacing; };

    // Where the figure comes from (caption, editors, book), then after a wider gap what it
    // shows (title and info text), so that the two parts read apart.
    line(texts.caption + QStringLiteral(" aus"));
    gap(1);
    // An initial stays with its name where the line breaks.
    line(textflow::keepTogether(
        QStringLiteral("R. Brandeis / F. Hollerbach / M. Quast-Lindemann / T. Okonek (Hrsg.):")));
    gap(1);
    line(QStringLiteral("              Dorvandel"));
    gap(3);
    lines(texts.title);
    gap(1);
    lines(texts.info);
}

// The window as a picture, with the map rendered at the printer's resolution.
void windowPage(QPainter &p, QWidget *window, mapcontrol::MapControl *map)
{
    const QRect page = p.viewport();
    const QSize client = window->size();
    // Fit by height, then by width if that is too wide: a client of 800×600 on a 4000×6000 page
    // gives 10, then 800×10 > 4000 gives 5.
    double factor = double(page.height()) / client.height();
    if (client.width() * factor > page.width())
        factor = double(page.width()) / client.width();
    // The snapshot's ratio follows the scale but stays between 1 and 4; in the example 5 becomes
    // 4, giving a 3200×2400 image drawn into 4000×3000.
    const qreal dpr = std::clamp(factor, 1.0, 4.0);
    QImage shot(client * dpr, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(dpr);
    // Without a fill, areas the widgets leave unpainted would stay undefined in the new image.
    shot.fill(window->palette().color(QPalette::Window));
    {
        QPainter sp(&shot);
        // The widgets first, then the map drawn again over its own geometry at the image's
        // resolution, on top of them.
        window->render(&sp, QPoint(), QRegion(), QWidget::DrawChildren);
        map->render(sp, QRectF(map->geometry()));
    }
    // The block above has ended sp, so the snapshot is complete before it is drawn.
    p.drawImage(QRectF(0, 0, client.width() * factor, client.height() * factor), shot);
}

} // namespace

void print(QPrinter &printer, QWidget *window, mapcontrol::MapControl *map, const PrintTexts &texts)
{
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // A PDF file would be overwritten by a second job: two pages of one job instead.
        QPainter p(&printer);
        if (!p.isActive())
            return;
        textPage(printer, p, texts);
        printer.newPage();
        windowPage(p, window, map);
        return;
    }
    {
        // Each painter is destroyed at its scope's end, so the first job ends before the second
        // painter begins on the same printer.
        QPainter p(&printer);
        if (!p.isActive())
            return;
        textPage(printer, p, texts);
    }
    QPainter p(&printer);
    if (p.isActive())
        windowPage(p, window, map);
}

bool saveImage(mapcontrol::MapControl *map, const QString &path, int width)
{
    const QSize logical = map->size();
    qreal dpr = map->devicePixelRatioF();
    if (width > 0 && !logical.isEmpty()) {
        width = std::min(width, kMaxImageWidth);
        // Example: a logical width of 1000 and a width of 3333 give 3.333…; if 1000 × that rounds
        // above 3333, the loop steps it down one representable double at a time.
        dpr = qreal(width) / logical.width();
        // The render rounds up; a ratio a hair too large would add a column.
        while (std::ceil(logical.width() * dpr) > width)
            dpr = std::nextafter(dpr, 0.0);
    }
    QImage image = map->renderImage(logical, dpr);
    if (!image.isNull())
        image.convertTo(QImage::Format_RGB32);
    if (image.isNull() || !image.save(path, "PNG")) {
        messages::error(QStringLiteral("Das Bild „%1“ kann nicht gespeichert werden.")
                            .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // Beside it the world file and the coordinate system, so that it opens in place elsewhere:
    // a .prj for programs that read one, and GDAL's own side-car for those built on GDAL.
    const mapcontrol::MapRect e = map->extent();
    // Map units per image pixel. The world file lists x size, two zero rotations, a negative y
    // size and the centre of the top-left pixel: a 1000-unit extent in 500 pixels gives 2 and left
    // + 1.
    const double cx = e.width / image.width(), cy = e.height / image.height();
    const QString world = QStringLiteral("%1\n0\n0\n%2\n%3\n%4\n")
                              .arg(cx, 0, 'g', 17)
                              .arg(-cy, 0, 'g', 17)
                              .arg(e.left + cx / 2, 0, 'g', 17)
                              .arg(e.top - cy / 2, 0, 'g', 17);
    const QFileInfo png(path);
    // "abb.png" gives "abb.pgw" and "abb.prj", while the GDAL side-car keeps the full name:
    // "abb.png.aux.xml".
    const QString base = png.path() + QLatin1Char('/') + png.completeBaseName();
    const std::string prj = mapcontrol::crs::esriWkt(ownmap::kMapEpsg);
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QSaveFile out(file);
        // QSaveFile writes to a temporary file and replaces the target only on commit(), so a
        // failed write leaves no half-written file.
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    };
    const QByteArray pam = QStringLiteral("<PAMDataset>\n  <SRS dataAxisToSRSAxisMapping=\"1,2\">EPSG:%1</SRS>\n"
                                          "</PAMDataset>\n")
                               .arg(ownmap::kMapEpsg)
                               .toLatin1();
    for (const auto &[file, bytes] : {std::pair{base + QStringLiteral(".pgw"), world.toLatin1()},
                                      std::pair{base + QStringLiteral(".prj"), QByteArray::fromStdString(prj)},
                                      std::pair{path + QStringLiteral(".aux.xml"), pam}}) {
        // An empty content (for example an empty WKT) counts as a failure. Writing stops at the
        // first failure, and files already written, including the PNG, stay.
        if (bytes.isEmpty() || !write(file, bytes)) {
            messages::error(QStringLiteral("Die Datei „%1“ zum Bild kann nicht gespeichert werden.")
                                .arg(QDir::toNativeSeparators(file)));
            return false;
        }
    }
    return true;
}

void askAndSaveImage(QWidget *parent, mapcontrol::MapControl *map)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Als Bild speichern"));
    const qreal dpr = map->devicePixelRatioF();
    // Rounded up, as the render rounds.
    const QSize shown(int(std::ceil(map->width() * dpr)), int(std::ceil(map->height() * dpr)));
    auto *windowSize = new QRadioButton(
        QStringLiteral("Fenstergröße (%1 × %2 Pixel)").arg(shown.width()).arg(shown.height()), &dialog);
    auto *chosen = new QRadioButton(QStringLiteral("Breite in Pixeln:"), &dialog);
    auto *width = new QSpinBox(&dialog);
    width->setRange(16, kMaxImageWidth);
    // The default is four times the shown width, kept inside the spin box's range.
    width->setValue(std::clamp(shown.width() * 4, 16, kMaxImageWidth));
    width->setEnabled(false);
    // The width can be edited only while "Breite in Pixeln" is checked.
    QObject::connect(chosen, &QRadioButton::toggled, width, &QSpinBox::setEnabled);
    windowSize->setChecked(true);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *grid = new QGridLayout(&dialog);
    grid->addWidget(windowSize, 0, 0, 1, 2);
    grid->addWidget(chosen, 1, 0);
    grid->addWidget(width, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);
    if (dialog.exec() != QDialog::Accepted)
        return;

    // Named after the figure's file: abb442.png.
    QString name = QStringLiteral("karte");
    // The last image layer names the file; with none, "karte" stays.
    for (int i = 0; i < map->layers().count(); ++i) {
        if (map->layers().at(i)->type() == mapcontrol::Layer::Type::Image)
            name = QFileInfo(map->layers().at(i)->file()).completeBaseName();
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder when there is no usable pictures folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QFileDialog files(parent, QStringLiteral("Karte als Bild speichern"),
                      folder + QLatin1Char('/') + name + ".png", QStringLiteral("PNG-Bilder (*.png)"));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setDefaultSuffix(QStringLiteral("png"));
    dialogs::labelInGerman(files, QStringLiteral("Speichern"));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return;
    // 0 asks saveImage() for the map's own size and device pixel ratio.
    saveImage(map, files.selectedFiles().first(), chosen->isChecked() ? width->value() : 0);
}

} // namespace mapoutput
