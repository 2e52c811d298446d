/*
 * Holds fixed lists of invented German municipality and river names, makes further unique village
 * names from random stems, endings and an occasional prefix, and builds keys that sort such names
 * alphabetically. The fixed lists are function-local statics, built on the first call and returned
 * by reference. villages draws only from the caller's Rng, so the same seed and the same taken
 * list give the same names.
 */
#include "names.h"

#include "rng.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace names {

const std::vector<std::string> &municipalities()
{
    // Those holding "wend" lie on the river Wend; the generator places them there.
    static const std::vector<std::string> list = {
        "Wendheim",     "Altwendingen",  "Neuwendingen", "Oberwend",       "Unterwend",  "Hohenwend",
        "Bärlach",      "Birkenhausen",  "Dettenbühl",   "Ebersau",        "Eichwangen", "Erlachdorf",
        "Frohnstetten", "Gerbertshofen", "Großbühl",     "Hallweiler",     "Haselbronn", "Kirchbrunn",
        "Lindenreute",  "Märkhausen",    "Mühlstetten",  "Ottenbach",      "Rosswangen", "Schönebach",
        "Sellenheim",   "Steinbühl",     "Tannweiler",   "Wolfertshausen", "Zollingen"};
    return list;
}

// Loops until count distinct names exist. With 65 stems and 24 endings there are 1560 unprefixed
// names plus prefixed forms, so count must stay below what can still be drawn, or the loop never
// ends.
std::vector<std::string> villages(int count, const std::vector<std::string> &taken, Rng &rng)
{
    static const char *stems[] = {
        "Aich",   "Ahl",    "Bött",   "Brenn",  "Buch",  "Dürr", "Eber",  "Egg",    "Elch",   "Ems",   "Erl",
        "Fisch",  "Forch",  "Geis",   "Gern",   "Grün",  "Hag",  "Hasel", "Hessel", "Holz",   "Hütt",  "Ilm",
        "Kalt",   "Kling",  "Kreb",   "Lamp",   "Lauch", "Lind", "Loch",  "Mett",   "Mött",   "Mühl",  "Nuss",
        "Ött",    "Pfaff",  "Rauh",   "Reich",  "Rieth", "Roth", "Sall",  "Sauer",  "Schall", "Schön", "Sieb",
        "Sulz",   "Tann",   "Uhl",    "Vell",   "Wald",  "Weiß", "Wilp",  "Wolf",   "Zain",   "Zell",  "Bärn",
        "Gundel", "Hirsch", "Krähen", "Mettel", "Ried",  "Rüd",  "Stock", "Trautz", "Ulm",    "Wacht"};
    static const char *ends[] = {"ingen", "heim",  "hausen", "bach",  "dorf",  "weiler", "stetten", "hofen",
                                 "au",    "feld",  "berg",   "brunn", "reute", "tal",    "wang",    "hof",
                                 "kirch", "bronn", "hardt",  "mühle", "lohe",  "wiesen", "ach",     "bühl"};
    static const char *pre[] = {"Ober", "Unter", "Hinter", "Klein", "Neu", "Alt"};
    const int ns = int(std::size(stems)), ne = int(std::size(ends)), np = int(std::size(pre));
    std::set<std::string> used(taken.begin(), taken.end());
    std::vector<std::string> out;
    while (int(out.size()) < count) {
        // Each try draws the stem, the ending, the uniform value and, only when a prefix is
        // chosen, the prefix, in that order. Reordering these draws changes every later name for a
        // seed.
        std::string n = stems[rng.below(ns)];
        n += ends[rng.below(ne)];
        unsigned char first = static_cast<unsigned char>(n[0]);
        // The prefix is added only when the first byte is ASCII. A stem such as "Ött" starts with
        // a multi-byte UTF-8 letter, and lowercasing one byte of it would corrupt it. Example:
        // "Buch" + "au" gives "Buchau", then "buchau", then "Oberbuchau".
        if (rng.uniform() < 0.1 && first < 128) {
            n[0] = char(std::tolower(first));
            n = std::string(pre[rng.below(np)]) + n;
        }
        // A name already taken or already drawn is dropped and redrawn; the Rng has still
        // advanced.
        if (used.insert(n).second)
            out.push_back(n);
    }
    return out;
}

const std::vector<std::string> &rivers()
{
    static const std::vector<std::string> list = {
        "Wend",    "Erlach",    "Bära",    "Haselbach", "Otter",     "Schönach", "Sellbach",
        "Dettach", "Kirchbach", "Ros",     "Zollbach",  "Tannbach",  "Mühlbach", "Eichach",
        "Lindach", "Aubach",    "Gernach", "Hallbach",  "Frohnbach", "Wolfach",  "Märkbach"};
    return list;
}

// Builds the key byte by byte. Example: "Großbühl" gives "grossbuhl".
std::string sortKey(const std::string &name)
{
    std::string k;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(name[i]);
        // A 0xC3 lead byte is merged with the byte after it. The switch maps each listed follower
        // to one base letter, or to "ss". Any other pair becomes '~', which sorts after every
        // lowercase ASCII letter.
        if (ch == 0xC3 && i + 1 < name.size()) {
            unsigned char n = static_cast<unsigned char>(name[++i]);
            switch (n) {
            case 0xA4:
            case 0x84:
                k += 'a';
                break;
            case 0xB6:
            case 0x96:
                k += 'o';
                break;
            case 0xBC:
            case 0x9C:
                k += 'u';
                break;
            case 0x9F:
                k += "ss";
                break;
            default:
                k += '~';
            }
        } else {
            // Other bytes are lowercased one by one, including a 0xC3 that ends the string.
            k += char(std::tolower(ch));
        }
    }
    return k;
}

} // namespace names
