/*
 * Generates the economics demo tables as RTF documents. table() picks one of four fixed tables by
 * name and fills its rows from a fixed status quo plus per-scenario changes. document() turns
 * those rows into an RTF page, building each table line with row() and passing all text through
 * esc() and num(). Scenario rows derive both absolute values and changes from the same base, and
 * only the area-withdrawal table depends on the hectare figure passed in. writeAll() writes the
 * four tables into one folder, each as its name plus ".rtf".
 */
#include "economics.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace economics {
namespace {

// Farm types of the economic model, and what each scenario changes for them.
const char *const Types[] = {"Futterbau", "Marktfrucht", "Veredelung", "Gemischt"};

// One table line: a label and four values, one per farm type in Types order. A negative decimals
// marks a section heading, whose value cells stay empty and shaded.
struct Row {
    const char *label; // UTF-8
    double v[4];
    int decimals;
    bool bold;
};

// RTF wants 7-bit text: umlauts and other Latin-1 letters as \'hh of code page 1252.
std::string esc(const std::string &s)
{
    // Decodes two-byte UTF-8 sequences to their code point. Bytes below 0x80 pass through, and
    // RTF's control characters (backslash and braces) get a backslash in front. Code points from
    // 0x80 up are written as \'hh of their low byte, so ä (bytes C3 A4, U+00E4) becomes \'e4.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        unsigned cp = ch;
        if ((ch & 0xE0) == 0xC0 && i + 1 < s.size())
            cp = ((ch & 0x1F) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += char(cp);
        } else if (cp < 0x80) {
            out += char(cp);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\'%02x", cp & 0xFF);
            out += buf;
        }
    }
    return out;
}

// Formats the value with the given decimals, then regroups the integer digits, putting a point
// before each digit whose distance to the end is a multiple of three. For example, -12345.6 at one
// decimal becomes "-12.345,6". At zero decimals printf writes no point, so no comma part follows.
std::string num(double v, int decimals)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf, out;
    // German notation: decimal comma, thousands point.
    size_t dot = s.find('.');
    std::string ip = s.substr(0, dot), fp = dot == std::string::npos ? "" : s.substr(dot + 1);
    // The sign is split off so it never counts as a digit when grouping.
    bool neg = !ip.empty() && ip[0] == '-';
    if (neg)
        ip = ip.substr(1);
    for (size_t k = 0; k < ip.size(); ++k) {
        if (k > 0 && (ip.size() - k) % 3 == 0)
            out += '.';
        out += ip[k];
    }
    if (!fp.empty())
        out += "," + fp;
    return (neg ? "-" : "") + out;
}

// Single 10-twip lines on all four sides of a cell.
const char *Border =
    "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";

std::string row(const std::vector<std::string> &cells, bool bold, bool shade)
{
    // 7,400 twips: the whole table fits the economics window without sideways scrolling,
    // at 96 dpi and at 120 dpi alike (the window grows with the resolution, the table's
    // twips do not; the 8 pt text does, so the columns leave room for bold headers).
    std::string r = "\\trowd\\trgaph50\\trleft0";
    // The cumulative right edges are 2400, 3650, 4900, 6150 and 7400. The array holds at most five
    // cells: one label and four farm types.
    const int widths[] = {2400, 1250, 1250, 1250, 1250};
    int x = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        x += widths[k];
        r += Border;
        // Shading uses colour 3 of the document's colour table, the light grey, at full strength
        // (\clshdng counts in hundredths of a percent).
        if (shade)
            r += "\\clcbpat3\\clshdng10000";
        r += "\\cellx" + std::to_string(x);
    }
    r += "\n";
    // All cell definitions come first, then one paragraph per cell: the label left-aligned and the
    // numbers right-aligned.
    for (size_t k = 0; k < cells.size(); ++k) {
        r += "\\pard\\intbl";
        r += k == 0 ? "\\ql" : "\\qr";
        // The space after \b ends the control word, so it does not merge with the cell text.
        r += bold ? "\\b " : " ";
        r += esc(cells[k]);
        r += bold ? "\\b0\\cell\n" : "\\cell\n";
    }
    r += "\\row\n";
    return r;
}

std::string document(const std::string &title, const std::string &subtitle, const std::vector<Row> &rows,
                     const std::vector<std::string> &notes)
{
    // The header sets code page 1252 to match esc() and German as the default language. It also
    // declares Arial and Times New Roman, the colour table that row() and the titles refer to, and
    // an A4 page with margins of 1134 twips (2 cm).
    std::string d = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031\n"
                    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}}\n"
                    "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue128;\\red220\\green220\\blue220;"
                    "\\red128\\green0\\blue0;}\n"
                    "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\n";
    // The title is 14 pt bold in navy (\cf2) and the subtitle 10 pt black, since \fs counts
    // half-points; the table uses 8 pt.
    d += "\\pard\\plain\\f0\\fs28\\b\\cf2 " + esc(title) + "\\b0\\par\n";
    d += "\\pard\\plain\\f0\\fs20\\cf1 " + esc(subtitle) + "\\par\\par\n";
    std::vector<std::string> head = {"Betriebstyp"};
    for (auto t : Types)
        head.push_back(t);
    d += "\\pard\\plain\\f0\\fs16\n";
    // The shaded, bold header row lists the four farm types in Types order, matching the value
    // columns.
    d += row(head, true, true);
    for (auto &r : rows) {
        std::vector<std::string> cells = {r.label};
        for (double v : r.v)
            cells.push_back(r.decimals < 0 ? "" : num(v, r.decimals));
        d += row(cells, r.bold, r.decimals < 0);
    }
    d += "\\pard\\plain\\f0\\fs16\\par\n";
    // Notes follow in italic Times New Roman.
    for (auto &n : notes)
        d += "\\pard\\plain\\f1\\fs16\\i " + esc(n) + "\\i0\\par\n";
    d += "}\n";
    return d;
}

// Status quo of the four farm types, per farm and per hectare.
struct Base {
    // Each array is indexed like Types. ha both fills the area row and multiplies the per-hectare
    // income to give the per-farm figure.
    double ha[4] = {38, 52, 24, 41}, db[4] = {1820, 1610, 2950, 1740}, praem[4] = {310, 560, 420, 450},
           kost[4] = {1190, 1080, 1560, 1150}, nMin[4] = {92, 148, 118, 121}, nSaldo[4] = {96, 58, 131, 84},
           farms[4] = {212, 188, 64, 241};
};

std::vector<Row> statusRows(const Base &b)
{
    std::vector<Row> r;
    r.push_back({"Betriebsstruktur", {}, -1, true});
    r.push_back({"Landw. genutzte Fläche (ha)", {b.ha[0], b.ha[1], b.ha[2], b.ha[3]}, 0, false});
    r.push_back({"Anteil Grünland (%)", {54, 6, 14, 27}, 0, false});
    r.push_back({"Viehbesatz (GV/ha LF)", {1.7, 0.3, 2.3, 1.1}, 1, false});
    r.push_back({"Betriebe im Gebiet", {b.farms[0], b.farms[1], b.farms[2], b.farms[3]}, 0, false});
    r.push_back({"Ergebnis je ha LF (DM)", {}, -1, true});
    r.push_back({"Deckungsbeitrag", {b.db[0], b.db[1], b.db[2], b.db[3]}, 0, false});
    r.push_back({"davon Prämien (EU, MEKA)", {b.praem[0], b.praem[1], b.praem[2], b.praem[3]}, 0, false});
    r.push_back({"Festkosten", {b.kost[0], b.kost[1], b.kost[2], b.kost[3]}, 0, false});
    // Income contribution per hectare is db minus kost, e.g. 1820 - 1190 = 630 for the first type.
    // Per farm it is multiplied by ha: 630 * 38 = 23,940.
    r.push_back({"Einkommensbeitrag",
                 {b.db[0] - b.kost[0], b.db[1] - b.kost[1], b.db[2] - b.kost[2], b.db[3] - b.kost[3]},
                 0,
                 true});
    r.push_back({"Einkommen je Betrieb (DM)",
                 {(b.db[0] - b.kost[0]) * b.ha[0], (b.db[1] - b.kost[1]) * b.ha[1],
                  (b.db[2] - b.kost[2]) * b.ha[2], (b.db[3] - b.kost[3]) * b.ha[3]},
                 0,
                 true});
    r.push_back({"Stickstoff (kg N/ha)", {}, -1, true});
    r.push_back({"Mineraldünger", {b.nMin[0], b.nMin[1], b.nMin[2], b.nMin[3]}, 0, false});
    r.push_back({"Wirtschaftsdünger", {104, 19, 141, 66}, 0, false});
    r.push_back({"N-Saldo", {b.nSaldo[0], b.nSaldo[1], b.nSaldo[2], b.nSaldo[3]}, 0, true});
    return r;
}

// A scenario: absolute values and the change against the status quo.
std::vector<Row> scenarioRows(const Base &b, const double dDb[4], const double dPraem[4],
                              const double dKost[4], const double dMin[4], const double dSaldo[4],
                              const char *extraLabel, const double extra[4], int extraDecimals)
{
    // Each d array holds the change per farm type against Base. Absolute values are base plus
    // change, and the relative change divides by the base income contribution. For gamsPerg's
    // first type: 630 - 38 = 592, a change of -38, which is -6.0%.
    std::vector<Row> r;
    r.push_back({"Ergebnis je ha LF (DM)", {}, -1, true});
    Row db{"Deckungsbeitrag", {}, 0, false}, pr{"davon Prämien", {}, 0, false},
        ko{"Festkosten", {}, 0, false}, ek{"Einkommensbeitrag", {}, 0, true},
        dek{"Änderung Einkommensbeitrag", {}, 0, false}, rel{"Änderung Einkommensbeitrag (%)", {}, 1, false};
    for (int k = 0; k < 4; ++k) {
        db.v[k] = b.db[k] + dDb[k];
        pr.v[k] = b.praem[k] + dPraem[k];
        ko.v[k] = b.kost[k] + dKost[k];
        ek.v[k] = db.v[k] - ko.v[k];
        dek.v[k] = ek.v[k] - (b.db[k] - b.kost[k]);
        rel.v[k] = 100.0 * dek.v[k] / (b.db[k] - b.kost[k]);
    }
    r.insert(r.end(), {db, pr, ko, ek, dek, rel});
    r.push_back({"Stickstoff (kg N/ha)", {}, -1, true});
    Row mn{"Mineraldünger", {}, 0, false}, ns{"N-Saldo", {}, 0, true},
        dns{"Änderung N-Saldo (%)", {}, 1, false};
    for (int k = 0; k < 4; ++k) {
        mn.v[k] = b.nMin[k] + dMin[k];
        ns.v[k] = b.nSaldo[k] + dSaldo[k];
        // The N balance change is a percentage of the base balance: -14 against 96 gives -14.6%.
        dns.v[k] = 100.0 * dSaldo[k] / b.nSaldo[k];
    }
    r.insert(r.end(), {mn, ns, dns});
    // A null extraLabel leaves out the scenario-specific section; every call in table() passes
    // one.
    if (extraLabel) {
        r.push_back({"Szenariospezifisch", {}, -1, true});
        r.push_back({extraLabel, {extra[0], extra[1], extra[2], extra[3]}, extraDecimals, false});
    }
    return r;
}

} // namespace

// Returns an empty string for any name other than the four handled here.
std::string table(const std::string &name, double withdrawnHa)
{
    const Base b;
    const std::vector<std::string> source = {
        "Quelle: Ökonomisches Modul (GAMS), Betriebsdaten Buchführung 1993/94, Preise 1995.",
        "Alle Beträge in DM je Hektar landwirtschaftlich genutzter Fläche, soweit nicht anders angegeben."};
    if (name == "gamsAusg")
        return document("Ökonomische Kenngrößen, Ausgangszustand",
                        "Durchschnittsbetriebe der vier Betriebstypen im Wendmark", statusRows(b), source);
    if (name == "gamsPerg") {
        const double dDb[4] = {-38, -71, -52, -49}, dPr[4] = {0, 0, 0, 0}, dKo[4] = {0, 0, 0, 0};
        const double dMin[4] = {-18, -31, -22, -25}, dSal[4] = {-14, -19, -13, -17};
        const double tax[4] = {74, 129, 95, 98};
        return document("Ökonomische Kenngrößen, Szenario \"Kosten/Erlöse\"",
                        "Abgabe auf mineralischen Stickstoff: Preis für N-Dünger 4 DM/kg N",
                        scenarioRows(b, dDb, dPr, dKo, dMin, dSal, "N-Abgabe (DM/ha)", tax, 0), source);
    }
    if (name == "gamsFerg") {
        const double dDb[4] = {-44, -96, -21, -58}, dPr[4] = {38, 61, 12, 40}, dKo[4] = {-9, -15, -4, -11};
        const double dMin[4] = {-4, -9, -2, -6}, dSal[4] = {-3, -5, -1, -4};
        // The area withdrawn per farm: shares of the map's biotope development area by farm
        // type, so that over all farms they add up to it.
        const double weight[4] = {1.9, 3.4, 0.6, 2.2};
        // weighted is the sum of weight times farm count: 1.9*212 + 3.4*188 + 0.6*64 + 2.2*241 =
        // 1610.6. So area[k] * farms[k] summed over all types gives back withdrawnHa before
        // rounding; 3221.2 ha yields 3.8, 6.8, 1.2 and 4.4 ha per farm.
        double weighted = 0;
        for (int k = 0; k < 4; ++k)
            weighted += weight[k] * b.farms[k];
        double area[4];
        for (int k = 0; k < 4; ++k)
            area[k] = std::round(weight[k] * withdrawnHa / weighted * 10.0) / 10.0;
        std::vector<std::string> notes = source;
        notes.push_back("Entzogene Fläche im Gebiet: " + num(withdrawnHa, 0) +
                        " ha, die Klasse \"Biotopentwicklung\" der Abb. CD.5.3.2; je Betrieb gerundet.");
        return document(
            "Ökonomische Kenngrößen, Szenario \"Flächenentzug\"",
            "Biotopentwicklung auf südexponierten Kalkstandorten (Pararendzina/Rendzina ab 50 %)",
            scenarioRows(b, dDb, dPr, dKo, dMin, dSal, "Entzogene Fläche je Betrieb (ha)", area, 1), notes);
    }
    if (name == "gamsTerg") {
        const double dDb[4] = {-12, -24, -9, -17}, dPr[4] = {21, 48, 15, 33}, dKo[4] = {-6, -14, -4, -9};
        const double dMin[4] = {-3, -6, -4, -5}, dSal[4] = {-6, -4, -8, -6};
        const double mulch[4] = {31, 42, 55, 38};
        return document(
            "Ökonomische Kenngrößen, Szenario \"Anbautechnik\"",
            "Mulchsaat auf allen Flächen über 7,5 t/ha Bodenabtrag, MEKA-Prämie 260 DM/ha",
            scenarioRows(b, dDb, dPr, dKo, dMin, dSal, "Mulchsaatanteil Hackfrüchte (%)", mulch, 0), source);
    }
    return {};
}

// Writes the four tables in a fixed order and stops at the first file that cannot be opened or
// written. Files written before it stay in place, and error names the failed one. Binary mode
// keeps the \n line ends unchanged.
bool writeAll(const std::string &dir, double withdrawnHa, std::string &error)
{
    for (const char *n : {"gamsAusg", "gamsPerg", "gamsFerg", "gamsTerg"}) {
        std::ofstream out(dir + "/" + n + ".rtf", std::ios::binary);
        out << table(n, withdrawnHa);
        if (!out) {
            error = std::string("cannot write ") + n + ".rtf";
            return false;
        }
    }
    return true;
}

} // namespace economics
