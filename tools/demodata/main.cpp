// Generates the demo data set of the study region "Wendmark" into the folder given as argument:
// tifs/, shapes/, SzenGui/, gams/ and nahbereiche.txt. The same bytes on every run.

#include "economics.h"
#include "faces.h"
#include "figure.h"
#include "landscape.h"
#include "model.h"
#include "names.h"
#include "preview.h"
#include "shapes.h"
#include "statements.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <gdal_priv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

int fail(const std::string &msg)
{
    std::fprintf(stderr, "pelarix-demodata: %s\n", msg.c_str());
    return 1;
}

// The small land use map that the scenario faces show in their work area.
QImage thumbnail(const Figure &use)
{
    QImage img(wgrid::W / 4, wgrid::H / 4, QImage::Format_RGB32);
    img.fill(QColor(192, 192, 192));
    for (int r = 0; r < img.height(); ++r)
        for (int c = 0; c < img.width(); ++c) {
            uint8_t v = use.data(c * 4 + 2, r * 4 + 2);
            if (v > 0)
                img.setPixelColor(c, r,
                                  QColor(use.legend[v - 1].r, use.legend[v - 1].g, use.legend[v - 1].b));
        }
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text on the faces needs a GUI application, but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2)
        return fail("usage: pelarix-demodata <data folder> [--preview <folder>] [--statements <file>]");
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = args[1].toStdString();
    std::string previewDir;
    if (int k = int(args.indexOf("--preview")); k > 0 && k + 1 < args.size())
        previewDir = args[k + 1].toStdString();
    std::string statementFile;
    if (int k = int(args.indexOf("--statements")); k > 0 && k + 1 < args.size())
        statementFile = args[k + 1].toStdString();
    for (const char *sub : {"tifs", "shapes", "SzenGui", "gams"})
        if (!QDir().mkpath(QString::fromStdString(out + "/" + sub)))
            return fail("cannot create " + out + "/" + sub);

    GDALAllRegister();
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO"); // no .aux.xml beside the figures
    const Landscape L = buildLandscape();

    const Model M = buildModel(L);
    std::vector<Figure> figs = baseFigures(L, M);
    for (auto &f : modelFigures(L, M))
        figs.push_back(std::move(f));
    for (auto &f : scenarioFigures(L, M))
        figs.push_back(std::move(f));
    std::string error;
    std::vector<statements::Statement> said;
    if (!statements::expand(figs, said, error))
        return fail(error);
    if (!statementFile.empty()) {
        // What each text states and on which cells, for the test that reads the figures back.
        std::ofstream list(statementFile, std::ios::binary);
        for (const auto &st : said)
            list << st.ref << '\t' << st.kind << '\t' << st.target << '\t' << st.domain << '\t' << st.text
                 << '\n';
        if (!list)
            return fail("cannot write " + statementFile);
    }
    for (const auto &f : figs) {
        if (!figure::write(f, out + "/tifs", error))
            return fail(error);
        if (!previewDir.empty())
            writePreview(f, L, previewDir + "/abb" + f.ref + ".png");
    }

    if (!shapes::writeAll(L, out + "/shapes", error))
        return fail(error);

    auto use = std::find_if(figs.begin(), figs.end(), [](const Figure &f) { return f.ref == "442"; });
    const QImage thumb = thumbnail(*use);
    const struct {
        char type;
        bool active;
        const char *file;
    } faces[] = {{'.', false, "SzenGUI1.BMP"},  {'.', true, "SzenGUI2.BMP"},  {'P', true, "SzenGUIp.BMP"},
                 {'P', false, "SzenGUIpx.BMP"}, {'F', true, "SzenGUIf.BMP"},  {'F', false, "SzenGUIfx.BMP"},
                 {'T', true, "SzenGUIt.BMP"},   {'T', false, "SzenGUItx.BMP"}};
    for (auto &fc : faces) {
        QString path = QString::fromStdString(out + "/SzenGui/") + fc.file;
        if (!toBmp(drawFace(fc.type, fc.active, thumb)).save(path, "BMP"))
            return fail("cannot write " + path.toStdString());
    }

    // The area the biotope scenario withdraws, as its map shows it: the economics table
    // shares it out among the farms.
    auto biotopes = std::find_if(figs.begin(), figs.end(), [](const Figure &f) { return f.ref == "532"; });
    const double withdrawn =
        double(std::count(biotopes->data.v.begin(), biotopes->data.v.end(), uint8_t(1))) * wgrid::Cell *
        wgrid::Cell / 10000.0;
    if (!economics::writeAll(out + "/gams", withdrawn, error))
        return fail(error);

    // The local areas of the scenario dialog: the municipalities, alphabetical, UTF-8.
    std::vector<std::string> nb = L.muniNames;
    std::sort(nb.begin(), nb.end(), [](const std::string &a, const std::string &b) {
        return names::sortKey(a) < names::sortKey(b);
    });
    std::ofstream list(out + "/nahbereiche.txt", std::ios::binary);
    for (auto &n : nb)
        list << n << "\n";
    if (!list)
        return fail("cannot write nahbereiche.txt");
    list.close();

    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("pelarix-demodata: %zu figures, shapes, faces and tables in %.1f s\n", figs.size(), secs);
    return 0;
}
