/*
 * Writes MapProxy's configuration and its seeding file as YAML text from a Catalogue. served names
 * every figure as abb plus its reference and every overlay by its own name, the same as the
 * mapfile's layer names. Each served layer gets a MapProxy layer, a cache named name_cache and a
 * WMS source named name_wms. seedConfig refers to the same cache names, so both files must be
 * written from the same catalogue. The grid wendmark_gk3 and the seeding coverage both use the
 * catalogue's region in EPSG:31467.
 */
#include "tilecache.h"

#include <QTextStream>

namespace publish {

namespace {

// A YAML string in single quotes, where only the quote itself needs doubling.
QString yaml(const QString &s)
{
    // Ort's becomes 'Ort''s'.
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Three decimals, in the order min x, min y, max x, max y that MapProxy's bbox expects.
QString bbox(const Box &b)
{
    return QStringLiteral("[%1, %2, %3, %4]")
        .arg(b.minX, 0, 'f', 3)
        .arg(b.minY, 0, 'f', 3)
        .arg(b.maxX, 0, 'f', 3)
        .arg(b.maxY, 0, 'f', 3);
}

struct Served {
    QString name, title;
};

// Figures first, then overlays, each in the catalogue's order; every list in both files follows
// this order.
std::vector<Served> served(const Catalogue &c)
{
    std::vector<Served> out;
    for (const Figure &f : c.figures)
        out.push_back({QStringLiteral("abb") + f.reference, f.caption});
    for (const Overlay &o : c.overlays)
        out.push_back({o.name, o.title});
    return out;
}

} // namespace

QString mapproxyConfig(const Catalogue &c, const QString &wmsUrl, const QString &cacheDir)
{
    QString text;
    QTextStream s(&text);
    s << "# Written by pelarix-publish: a tile cache in front of the book's MapServer.\n"
         "services:\n"
         "  demo:\n"
         "  tms:\n"
         "    use_grid_names: true\n"
         "    origin: 'nw'\n"
         "  wmts:\n"
         "  wms:\n"
         "    srs: ['EPSG:31467', 'EPSG:3857', 'EPSG:4326', 'EPSG:25832']\n"
         "    image_formats: ['image/png']\n"
         "    md:\n"
         "      title: 'Dorvandel: Karten der Wendmark (Kachelcache)'\n"
         "      abstract: 'Die Abbildungen des Buches Dorvandel und die Orientierungsebenen.'\n"
         "\n"
         "layers:\n";
    // legendurl points at the MapServer's own GetLegendGraphic, so legends bypass the tile cache:
    // for abb525 the URL ends with LAYER=abb525.
    for (const Served &l : served(c))
        s << "  - name: " << yaml(l.name) << "\n"
          << "    title: " << yaml(l.title) << "\n"
          << "    sources: [" << l.name << "_cache]\n"
          << "    legendurl: " << yaml(wmsUrl + QStringLiteral("?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetLegendGraphic&FORMAT=image/png&SLD_VERSION=1.1.0&LAYER=") + l.name) << "\n";
    s << "\ncaches:\n";
    // meta_size [4, 4] makes MapProxy fetch 4 by 4 tiles in one WMS request, and meta_buffer adds
    // 32 pixels around that, so labels and symbols at tile edges are drawn whole.
    for (const Served &l : served(c))
        s << "  " << l.name << "_cache:\n"
          << "    grids: [wendmark_gk3, GLOBAL_WEBMERCATOR]\n"
          << "    sources: [" << l.name << "_wms]\n"
          << "    format: image/png\n"
          << "    meta_size: [4, 4]\n"
          << "    meta_buffer: 32\n";
    s << "\nsources:\n";
    // Each source asks the MapServer for its one layer with a transparent background, and its
    // coverage limits requests to the region.
    for (const Served &l : served(c))
        s << "  " << l.name << "_wms:\n"
          << "    type: wms\n"
          << "    supported_srs: ['EPSG:31467', 'EPSG:3857', 'EPSG:4326', 'EPSG:25832']\n"
          << "    coverage:\n"
          << "      bbox: " << bbox(c.region) << "\n"
          << "      srs: 'EPSG:31467'\n"
          << "    req:\n"
          << "      url: " << yaml(wmsUrl) << "\n"
          << "      layers: " << l.name << "\n"
          << "      transparent: true\n";
    // Cells of 50 m: the finest level shows each at 8 screen pixels.
    s << "\ngrids:\n"
         "  wendmark_gk3:\n"
         "    srs: 'EPSG:31467'\n"
      << "    bbox: " << bbox(c.region) << "\n"
      << "    bbox_srs: 'EPSG:31467'\n"
         "    origin: 'nw'\n"
         "    res: [200, 100, 50, 25, 12.5, 6.25]\n"
         "\n"
         "globals:\n"
         "  cache:\n"
      << "    base_dir: " << yaml(cacheDir) << "\n"
      << "    lock_dir: " << yaml(cacheDir + QStringLiteral("/locks")) << "\n"
      << "  image:\n"
         "    resampling_method: nearest\n"
         "    paletted: false\n";
    s.flush();
    return text;
}

// Seeds only the grid wendmark_gk3, levels 0 to levels - 1. The grid has six resolutions, which is
// why main accepts 1 to 6; with the default of 4 the seeding stops at 25 m per pixel.
QString seedConfig(const Catalogue &c, int levels)
{
    QString text;
    QTextStream s(&text);
    s << "# Written by pelarix-publish: seeds every cache over the region.\n"
         "seeds:\n"
         "  wendmark:\n"
         "    caches: [";
    bool first = true;
    // Joins the cache names with commas and none before the first: [abb525_cache, wld_cache].
    for (const Served &l : served(c)) {
        s << (first ? "" : ", ") << l.name << "_cache";
        first = false;
    }
    s << "]\n"
         "    grids: [wendmark_gk3]\n"
      << "    levels:\n"
         "      to: "
      << levels - 1
      << "\n"
         "    coverages: [wendmark]\n"
         "\n"
         "coverages:\n"
         "  wendmark:\n"
      << "    bbox: " << bbox(c.region) << "\n"
      << "    srs: 'EPSG:31467'\n";
    s.flush();
    return text;
}

} // namespace publish
