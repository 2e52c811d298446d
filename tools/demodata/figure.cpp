/*
 * Writes each Figure as three files named abb plus its ref. These are a palette GeoTIFF of class
 * indices on the wgrid, a .leg file listing index, colour and label, and a .txt info sheet whose
 * fields sit on fixed lines. Text stays UTF-8 until writing, when it is converted to Windows-1252
 * with CRLF line ends. write checks its input step by step and stops at the first failure with a
 * message in error, leaving any files already written in place.
 */
#include "figure.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <fstream>
#include <regex>

using namespace wgrid;

namespace figure {

std::string caption(const std::string &ref)
{
    // The chapter and section are one digit each; the rest is the figure's number.
    std::string s = "Abb. CD.";
    s += ref.substr(0, 1) + "." + ref.substr(1, 1) + "." + ref.substr(2);
    return s;
}

std::string keepTogether(const std::string &text)
{
    static const std::string nb = "\xC2\xA0"; // U+00A0, written as 0xA0 in Windows-1252
    // The negative lookahead lets the longer unit win. In "5 mm" the alternative m fails the
    // lookahead on the second m, so the match backtracks to mm. "Jahre?" covers both Jahr and
    // Jahre.
    static const std::regex numberUnit("([0-9]) (%|kg|g|mg|t|ha|m|km|mm|GV|DM|Prozent|Jahre?)(?![A-Za-z0-9])");
    static const std::regex unitElement("(kg|mg|t) (N|P|NO3)/");
    static const std::regex figureRef("Abb\\. CD\\.");
    static const std::regex initial("(^|[ (])([A-Z])\\. (?=[A-Z][a-z])");
    std::string s = std::regex_replace(text, numberUnit, "$1" + nb + "$2");
    s = std::regex_replace(s, unitElement, "$1" + nb + "$2/");
    s = std::regex_replace(s, figureRef, "Abb." + nb + "CD.");
    s = std::regex_replace(s, initial, "$1$2." + nb);
    return s;
}

static size_t u8len(const std::string &s)
{
    size_t n = 0;
    for (unsigned char ch : s)
        n += (ch & 0xC0) != 0x80;
    return n;
}

std::vector<std::string> wrap(const std::string &text, size_t width)
{
    std::vector<std::string> lines;
    std::string line, word;
    auto put = [&]() {
        if (word.empty())
            return;
        if (!line.empty() && u8len(line) + 1 + u8len(word) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (char ch : text) {
        if (ch == ' ')
            put();
        else
            word += ch;
    }
    put();
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string toCp1252(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch < 0x80) {
            out += char(ch);
        } else if ((ch & 0xE0) == 0xC0 && i + 1 < s.size()) {
            unsigned cp = ((ch & 0x1F) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F);
            out += cp < 256 ? char(cp) : '?';
        } else if ((ch & 0xF0) == 0xE0 && i + 2 < s.size()) {
            unsigned cp = ((ch & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                          (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            i += 2;
            switch (cp) {
            case 0x2013:
                out += '\x96';
                break; // en dash
            case 0x201E:
                out += '\x84';
                break; // low double quote
            case 0x201C:
                out += '\x93';
                break;
            case 0x2264:
                out += "<=";
                break;
            default:
                out += '?';
            }
        } else {
            out += '?';
        }
    }
    return out;
}

uint8_t classify(double v, const std::vector<double> &bounds, uint8_t first)
{
    for (size_t k = 0; k < bounds.size(); ++k)
        if (v < bounds[k])
            return uint8_t(first + k);
    return uint8_t(first + bounds.size());
}

static bool writeTif(const Figure &f, const std::string &path, std::string &error)
{
    GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
    char **opt = nullptr;
    opt = CSLSetNameValue(opt, "COMPRESS", "DEFLATE");
    opt = CSLSetNameValue(opt, "TILED", "NO");
    GDALDataset *ds = drv->Create(path.c_str(), W, H, 1, GDT_Byte, opt);
    CSLDestroy(opt);
    if (!ds) {
        error = "cannot create " + path;
        return false;
    }
    // North-up transform: X0, Y0 is the upper-left corner, and the negative cell height makes rows
    // run southwards.
    double gt[6] = {X0, Cell, 0, Y0, 0, -Cell};
    ds->SetGeoTransform(gt);
    OGRSpatialReference srs;
    srs.importFromEPSG(Epsg);
    ds->SetSpatialRef(&srs);
    GDALRasterBand *b = ds->GetRasterBand(1);
    b->SetNoDataValue(0);
    GDALColorTable ct;
    GDALColorEntry none{0, 0, 0, 0};
    // Index 0 is transparent and matches the nodata value fill writes outside the study area.
    // Legend entry k gets index k + 1, the numbers the class functions return.
    ct.SetColorEntry(0, &none);
    for (size_t k = 0; k < f.legend.size(); ++k) {
        GDALColorEntry e{short(f.legend[k].r), short(f.legend[k].g), short(f.legend[k].b), 255};
        ct.SetColorEntry(int(k + 1), &e);
    }
    b->SetColorTable(&ct);
    b->SetColorInterpretation(GCI_PaletteIndex);
    // Reads W * H bytes from f.data. The dataset is closed before the result is checked, so it is
    // released on failure too.
    CPLErr e =
        b->RasterIO(GF_Write, 0, 0, W, H, const_cast<uint8_t *>(f.data.v.data()), W, H, GDT_Byte, 0, 0);
    GDALClose(ds);
    if (e != CE_None) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

static bool writeText(const std::string &path, const std::vector<std::string> &lines, bool finalNewline,
                      std::string &error)
{
    std::ofstream out(path, std::ios::binary);
    for (size_t k = 0; k < lines.size(); ++k) {
        out << toCp1252(lines[k]);
        if (finalNewline || k + 1 < lines.size())
            out << "\r\n";
    }
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool write(const Figure &f, const std::string &dir, std::string &error)
{
    std::string base = dir + "/abb" + f.ref;
    if (f.legend.empty() || f.legend.size() > 12) {
        error = f.ref + ": legend must have 1 to 12 entries";
        return false;
    }
    if (!writeTif(f, base + ".tif", error))
        return false;
    std::vector<std::string> leg;
    for (size_t k = 0; k < f.legend.size(); ++k) {
        const auto &e = f.legend[k];
        leg.push_back(std::to_string(k + 1) + " " + std::to_string(e.r) + " " + std::to_string(e.g) + " " +
                      std::to_string(e.b) + " " + e.text);
    }
    // The last entry ends with its line end; nothing follows it.
    if (!writeText(base + ".leg", leg, true, error))
        return false;
    std::vector<std::string> t;
    // Figures the book does not number carry their short title under a plain "Abbildung".
    t.push_back(f.shortTitle.empty() ? caption(f.ref) + " " + f.title : "Abbildung: " + f.shortTitle);
    auto tl = wrap(f.title, 26);
    if (tl.size() > 5) {
        error = f.ref + ": title needs more than five lines";
        return false;
    }
    for (size_t k = 0; k < 5; ++k)
        t.push_back(k < tl.size() ? tl[k] : "");
    t.push_back("");
    t.push_back("Quelle: " + f.quelle);
    t.push_back("Einheit: " + f.einheit);
    t.push_back("Stand: " + f.stand);
    while (t.size() < 17)
        t.push_back("");
    // The contents browser joins these lines without separators: each ends in a blank.
    for (size_t k = 0; k < 5; ++k)
        t.push_back(k < f.summary.size() ? f.summary[k] + " " : "");
    t.push_back("");
    // One line per paragraph: the map window wraps it to its own width.
    for (auto &p : f.description) {
        // A brace means a token in the figure texts was not expanded. Such paragraphs, and any
        // with line breaks, are refused after the .tif and .leg files already exist.
        if (p.find_first_of("\r\n{}") != std::string::npos) {
            error = f.ref + ": paragraph with a line break or an unexpanded token";
            return false;
        }
        t.push_back(keepTogether(p) + " ");
    }
    return writeText(base + ".txt", t, true, error);
}

} // namespace figure
