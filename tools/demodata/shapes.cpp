/*
 * Writes the base-map shapefiles of a generated landscape into one directory, plus an extent
 * template built byte by byte. ShapeWriter wraps one GDAL shapefile layer: the constructor creates
 * file, layer and fields, add appends one feature, and close releases the dataset before it writes
 * the .cpg file and patches the .dbf header. writeAll drives one writer per layer and turns class
 * masks into cell-edged polygons through polygonize. It stages three layers in a hidden
 * subdirectory and renames their files into place, then ends with writeTemplate.
 */
#include "shapes.h"

#include "landscape.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>

#include <cstring>
#include <fstream>
#include <memory>

using namespace wgrid;

namespace shapes {
namespace {

// OGR writes today's date into the dBASE header; the data set keeps a fixed one.
constexpr unsigned char DbfYear = 95, DbfMonth = 6, DbfDay = 30;
// Put at byte 29 of every .dbf header, both by fixDbfHeader on the GDAL-written tables and by
// writeTemplate on the hand-built one.
constexpr char DbfLdid1252 = 0x03;

// One attribute column to create; width goes to SetWidth of the field definition.
struct Field {
    const char *name;
    OGRFieldType type;
    int width;
};

class ShapeWriter {
public:
    // A failed Create or CreateLayer returns early and leaves m_layer null, so ok() is false.
    // Callers must test ok() before add, which uses m_layer unchecked. Each layer gets the EPSG
    // code Epsg and the CP1252 encoding option.
    ShapeWriter(const std::string &dir, const std::string &name, OGRwkbGeometryType type,
                const std::vector<Field> &fields)
        : m_path(dir + "/" + name + ".shp")
    {
        GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        m_ds = drv->Create(m_path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
        if (!m_ds)
            return;
        OGRSpatialReference srs;
        srs.importFromEPSG(Epsg);
        // The option list is owned here and freed right after CreateLayer has used it.
        char **opt = CSLSetNameValue(nullptr, "ENCODING", "CP1252");
        m_layer = m_ds->CreateLayer(name.c_str(), &srs, type, opt);
        CSLDestroy(opt);
        if (!m_layer)
            return;
        for (auto &f : fields) {
            OGRFieldDefn d(f.name, f.type);
            d.SetWidth(f.width);
            m_layer->CreateField(&d);
        }
    }
    // Closing in the destructor means an early return from a caller's block still flushes the
    // dataset and patches its files.
    ~ShapeWriter() { close(); }
    bool ok() const { return m_layer != nullptr; }
    OGRLayer *layer() { return m_layer; }

    // Strings are UTF-8 here; the driver writes them in code page 1252.
    bool add(OGRGeometry *g, const std::vector<std::pair<const char *, std::string>> &s,
             const std::vector<std::pair<const char *, int>> &n = {})
    {
        // The feature lives on the stack, and SetGeometryDirectly takes ownership of g, so g must
        // be a fresh heap geometry such as lineOf, point or StealGeometry give.
        OGRFeature f(m_layer->GetLayerDefn());
        f.SetGeometryDirectly(g);
        for (auto &[k, v] : s)
            f.SetField(k, v.c_str());
        for (auto &[k, v] : n)
            f.SetField(k, v);
        return m_layer->CreateFeature(&f) == OGRERR_NONE;
    }
    bool close()
    {
        // m_ds is nulled once closed, so the destructor's second call returns true and touches
        // nothing. The patch runs only after GDALClose, when the driver has written its own
        // header.
        if (m_ds) {
            GDALClose(m_ds);
            m_ds = nullptr;
            // Dropping the four characters of ".shp" gives the base for the .cpg and .dbf beside
            // it. The result is false if either the header patch or the .cpg write failed.
            const std::string base = m_path.substr(0, m_path.size() - 4);
            std::ofstream cpg(base + ".cpg", std::ios::binary | std::ios::trunc);
            cpg << "1252";
            return fixDbfHeader(base + ".dbf") && bool(cpg);
        }
        return true;
    }

    // A fixed date, and the language driver byte of code page 1252 so that the copies
    // without a .cpg still read right.
    static bool fixDbfHeader(const std::string &dbf)
    {
        // Opened read-write without truncation, so only the patched bytes change; a missing .dbf
        // makes the open, and so close(), fail.
        std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
        if (!f)
            return false;
        const char date[3] = {char(DbfYear), char(DbfMonth), char(DbfDay)};
        // Bytes 1 to 3 of the header hold year, month and day.
        f.seekp(1);
        f.write(date, 3);
        f.seekp(29);
        f.put(DbfLdid1252);
        return bool(f);
    }

private:
    std::string m_path;
    GDALDataset *m_ds = nullptr;
    OGRLayer *m_layer = nullptr;
};

// Returns a heap line whose ownership passes to ShapeWriter::add; empty pts give a line with no
// points.
OGRLineString *lineOf(const std::vector<Pt> &pts)
{
    auto *l = new OGRLineString;
    for (auto &p : pts)
        l->addPoint(p.x, p.y);
    return l;
}

// Polygons of one class of a mask, cell-edged as a classified satellite scene gives them.
bool polygonize(const BGrid &mask, ShapeWriter &w, const char *klasse, std::string &error)
{
    // The mask goes into an in-memory byte raster. The geotransform puts the top-left corner of
    // cell (0,0) at X0, Y0, with rows going down by Cell, so polygon coordinates match the other
    // layers.
    GDALDriver *mem = GetGDALDriverManager()->GetDriverByName("MEM");
    std::unique_ptr<GDALDataset, void (*)(GDALDataset *)> ds(mem->Create("", W, H, 1, GDT_Byte, nullptr),
                                                             [](GDALDataset *d) { GDALClose(d); });
    double gt[6] = {X0, Cell, 0, Y0, 0, -Cell};
    ds->SetGeoTransform(gt);
    GDALRasterBand *b = ds->GetRasterBand(1);
    // RasterIO takes a non-const buffer, but with GF_Write it only reads from it.
    if (b->RasterIO(GF_Write, 0, 0, W, H, const_cast<uint8_t *>(mask.v.data()), W, H, GDT_Byte, 0, 0) !=
        CE_None) {
        error = "raster write failed";
        return false;
    }
    GDALDriver *vmem = GetGDALDriverManager()->GetDriverByName("Memory");
    std::unique_ptr<GDALDataset, void (*)(GDALDataset *)> vds(vmem->Create("", 0, 0, 0, GDT_Unknown, nullptr),
                                                              [](GDALDataset *d) { GDALClose(d); });
    // A scratch vector layer for GDALPolygonize; the pixel value lands in its field 0, "DN", and
    // is not copied to the shapefile.
    OGRLayer *tmp = vds->CreateLayer("p", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn dn("DN", OFTInteger);
    tmp->CreateField(&dn);
    // Passing the band as its own mask skips zero cells, so only cells of this class become
    // polygons.
    if (GDALPolygonize(b, b, tmp, 0, nullptr, nullptr, nullptr) != CE_None) {
        error = "polygonize failed";
        return false;
    }
    tmp->ResetReading();
    // IDs run 1, 2, 3 and so on within one call; each mask has its own writer, so IDs are unique
    // within each file.
    int id = 0;
    for (auto &f : *tmp) {
        if (!w.add(f->StealGeometry(), {{"KLASSE", klasse}}, {{"ID", ++id}})) {
            error = "cannot write polygon";
            return false;
        }
    }
    return true;
}

// Writes v most significant byte first at off, which must lie inside b; 9994 becomes 00 00 27 0A.
void putBE(std::string &b, size_t off, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[off + k] = char((uint32_t(v) >> (24 - 8 * k)) & 0xFF);
}
// Writes v least significant byte first; 1000 becomes E8 03 00 00.
void putLE(std::string &b, size_t off, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[off + k] = char((uint32_t(v) >> (8 * k)) & 0xFF);
}
void putD(std::string &b, size_t off, double v)
{
    std::memcpy(&b[off], &v, 8);
} // little-endian hosts

// The extent template: one PolyLine record of one part with five points, 236 bytes, whose
// bounding boxes are those of the wider region, and its index and attribute table.
bool writeTemplate(const Landscape &L, const std::string &dir, std::string &error)
{
    // Bounding box of wdmRing; an empty ring leaves it at plus and minus 1e30.
    double xmin = 1e30, ymin = 1e30, xmax = -1e30, ymax = -1e30;
    for (auto &p : L.wdmRing) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    // The 100-byte main header shared by .shp and .shx. Big-endian integers go at bytes 0 and 24,
    // the second being the file length in 16-bit words, little-endian ones at 28 and 32, and the
    // box at 36 to 67.
    auto header = [&](std::string &b, int words) {
        putBE(b, 0, 9994);
        putBE(b, 24, words);
        putLE(b, 28, 1000);
        putLE(b, 32, 3);
        putD(b, 36, xmin);
        putD(b, 44, ymin);
        putD(b, 52, xmax);
        putD(b, 60, ymax);
    };
    std::string shp(236, '\0');
    // 236 bytes / 2 = 118 words.
    header(shp, 118);
    // Record header: number 1 and content length 64 words = 128 bytes. That is 4 for type, 32 for
    // box, 8 for part and point counts, 4 for the one part start and 80 for five points, and 100 +
    // 8 + 128 = 236.
    putBE(shp, 100, 1);
    putBE(shp, 104, 64);
    putLE(shp, 108, 3);
    putD(shp, 112, xmin);
    putD(shp, 120, ymin);
    putD(shp, 128, xmax);
    putD(shp, 136, ymax);
    putLE(shp, 144, 1);
    putLE(shp, 148, 5);
    putLE(shp, 152, 0);
    // The ring runs from the top-left corner down, right, up, and back to its first point.
    const double px[5] = {xmin, xmin, xmax, xmax, xmin}, py[5] = {ymax, ymin, ymin, ymax, ymax};
    for (int k = 0; k < 5; ++k) {
        putD(shp, 156 + 16 * k, px[k]);
        putD(shp, 164 + 16 * k, py[k]);
    }
    std::string shx(108, '\0');
    // Header plus one 8-byte entry: 108 / 2 = 54 words. The entry gives the record offset as 50
    // words, which is byte 100, and the same content length of 64.
    header(shx, 54);
    putBE(shx, 100, 50);
    putBE(shx, 104, 64);
    // dBASE III: one numeric field "ID", one record.
    std::string dbf(32 + 32 + 1 + 10 + 1, '\0');
    // Header length at byte 8 is 65 = 32 header + 32 field descriptor + 1 terminator. Record
    // length at byte 10 is 10, one deletion-flag byte plus the field width of 9 set at byte 48.
    dbf[0] = 0x03;
    dbf[1] = char(DbfYear);
    dbf[2] = char(DbfMonth);
    dbf[3] = char(DbfDay);
    putLE(dbf, 4, 1);
    dbf[8] = 65;
    dbf[10] = 10;
    dbf[29] = DbfLdid1252;
    // The field descriptor starts at 32: name, type at 43, width at 48.
    std::memcpy(&dbf[32], "ID", 2);
    dbf[43] = 'N';
    dbf[48] = 9;
    dbf[64] = 0x0D;
    // The record starts at 65 with a space as its not-deleted flag, then "1" right-aligned in nine
    // characters.
    std::memcpy(&dbf[65], "         1", 10);
    // The end-of-file byte sits at 75, the last of the 76.
    dbf[75] = 0x1A;
    for (auto &[name, bytes] : {std::pair<std::string, std::string *>{"mapextnt.shp", &shp},
                                {"mapextnt.shx", &shx},
                                {"mapextnt.dbf", &dbf}}) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(bytes->data(), std::streamsize(bytes->size()));
        if (!out) {
            error = "cannot write " + name;
            return false;
        }
    }
    return true;
}

} // namespace

bool writeAll(const Landscape &L, const std::string &dir, std::string &error)
{
    // The disguised layers are written under their own names first, then renamed.
    const std::string tmp = dir + "/.copyset";
    // Leftover staging from an earlier run is removed first, so stale files cannot be renamed into
    // dir.
    QDir(QString::fromStdString(tmp)).removeRecursively();
    QDir().mkpath(QString::fromStdString(tmp));
    auto fail = [&](const std::string &what) {
        error = "cannot write " + what;
        return false;
    };
    {
        ShapeWriter w(dir, "gre", wkbLineString, {{"NAME", OFTString, 40}});
        // Short-circuit order: add runs only on a ready writer, and a failing close counts as a
        // failure of the layer.
        if (!w.ok() || !w.add(lineOf(L.greRing), {{"NAME", "Wendmark"}}) || !w.close())
            return fail("gre");
    }
    {
        ShapeWriter w(dir, "wdmbnd", wkbLineString, {{"NAME", OFTString, 40}});
        if (!w.ok() || !w.add(lineOf(L.wdmRing), {{"NAME", "Region Wendmark"}}) || !w.close())
            return fail("wdmbnd");
    }
    for (auto [name, mask, klasse] :
         {std::tuple{"wld", &L.forest, "Wald"}, std::tuple{"sfl", &L.settle, "Siedlung"}}) {
        // A cell is set only where the class mask and the region are both set, so the polygons
        // stay inside the region.
        BGrid m;
        for (int i = 0; i < W * H; ++i)
            m[i] = (*mask)[i] && L.region[i];
        ShapeWriter w(dir, name, wkbPolygon, {{"ID", OFTInteger, 9}, {"KLASSE", OFTString, 20}});
        // On failure fail() replaces polygonize's more specific message with "cannot write wld" or
        // "cannot write sfl".
        if (!w.ok() || !polygonize(m, w, klasse, error) || !w.close())
            return fail(name);
    }
    auto point = [](const Place &p) { return new OGRPoint(cx(p.c), cy(p.r)); };
    {
        ShapeWriter w(dir, "ort1", wkbPoint, {{"GEMEINDE", OFTString, 40}, {"EINW", OFTInteger, 9}});
        // ort1 takes the first 29 places, while ort2 below takes all of them.
        for (int k = 0; k < 29; ++k)
            if (!w.ok() ||
                !w.add(point(L.places[k]), {{"GEMEINDE", L.places[k].name}}, {{"EINW", L.places[k].pop}}))
                return fail("ort1");
        if (!w.close())
            return fail("ort1");
    }
    {
        ShapeWriter w(tmp, "ort2", wkbPoint, {{"STADT_Name", OFTString, 40}, {"EINW", OFTInteger, 9}});
        for (auto &p : L.places)
            if (!w.ok() || !w.add(point(p), {{"STADT_Name", p.name}}, {{"EINW", p.pop}}))
                return fail("ort2");
        if (!w.close())
            return fail("ort2");
    }
    {
        ShapeWriter w(tmp, "str", wkbLineString, {{"NAME", OFTString, 20}, {"KLASSE", OFTString, 20}});
        for (auto &r : L.roads)
            if (!w.ok() || !w.add(lineOf(r.pts), {{"NAME", r.name}, {"KLASSE", r.kind}}))
                return fail("str");
        if (!w.close())
            return fail("str");
    }
    {
        ShapeWriter w(tmp, "gew", wkbLineString, {{"NAME", OFTString, 30}, {"ORDNUNG", OFTInteger, 2}});
        for (auto &r : L.rivers)
            if (!w.ok() || !w.add(lineOf(r.pts), {{"NAME", r.name}}, {{"ORDNUNG", r.order}}))
                return fail("gew");
        if (!w.close())
            return fail("gew");
    }
    // Only the .shp, .shx and .dbf of the staged layers are moved; their .cpg files stay in tmp
    // and go with it.
    const char *renames[][2] = {{"ort2.shp", "adf.xdh"}, {"ort2.shx", "dhp.krt"}, {"ort2.dbf", "fgj.iza"},
                                {"str.shp", "okn.hjk"},  {"str.shx", "zza.gdh"},  {"str.dbf", "trv.zgh"},
                                {"gew.shp", "gra.iqw"},  {"gew.shx", "hgs.svr"},  {"gew.dbf", "hut.jai"}};
    for (auto &rn : renames) {
        QString to = QString::fromStdString(dir + "/" + rn[1]);
        // QFile::rename does not overwrite, so an existing target is removed first.
        QFile::remove(to);
        if (!QFile::rename(QString::fromStdString(tmp + "/" + rn[0]), to))
            return fail(rn[1]);
    }
    // Staging is removed only on success; a failed rename returns and leaves it in place.
    QDir(QString::fromStdString(tmp)).removeRecursively();
    return writeTemplate(L, dir, error);
}

} // namespace shapes
