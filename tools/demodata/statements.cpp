/*
 * Replaces the tokens in figure descriptions with numbers computed from the figures' cells, and
 * records each replacement as a Statement. parseCondition compiles condition text into closures
 * over figure cell data. share and hectares run those closures over the cells where the figure's
 * own data is nonzero. expand scans each paragraph left to right and rewrites it in place. Within
 * one paragraph it remembers the last {pct} text, so a following {was} can read as unchanged.
 */
#include "statements.h"

#include <cmath>
#include <functional>

namespace statements {

namespace {

using Cells = std::vector<uint8_t>;

// Returns the first figure with that ref, or null. The pointer points into figs and stays valid
// only while the vector is not resized, which the compiled tests rely on.
const Figure *find(const std::vector<Figure> &figs, const std::string &ref)
{
    for (const auto &f : figs)
        if (f.ref == ref)
            return &f;
    return nullptr;
}

std::string trim(const std::string &s)
{
    // Trims spaces only, not tabs; an all-space string yields "".
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The run to k == size emits the last part, so empty parts are kept: "a,,b" gives "a", "",
    // "b", and "" gives one empty part.
    for (size_t k = 0; k <= s.size(); ++k)
        if (k == s.size() || s[k] == sep) {
            parts.push_back(trim(s.substr(start, k - start)));
            start = k + 1;
        }
    return parts;
}

bool parseInt(const std::string &s, int &v)
{
    // Accepts one to three digits, so 0 to 999, with no sign: "12" passes, "1000" and "-1" fail.
    if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    v = std::stoi(s);
    return true;
}

// One condition as a test on a cell index.
using Test = std::function<bool(int)>;

bool parseCondition(const std::vector<Figure> &figs, const std::string &self, const std::string &text,
                    std::vector<Test> &tests, std::string &error)
{
    // An empty condition adds no tests, so every cell passes.
    if (text.empty())
        return true;
    for (const std::string &term : split(text, '&')) {
        // The first operator character splits ref from the rest. A trailing '&' yields an empty
        // term, which fails here.
        size_t op = term.find_first_of("=<>!");
        if (op == std::string::npos || op == 0) {
            error = "bad condition '" + term + "'";
            return false;
        }
        std::string ref = term.substr(0, op);
        // "." stands for the figure the text belongs to.
        const Figure *a = find(figs, ref == "." ? self : ref);
        if (!a) {
            error = "unknown figure in '" + term + "'";
            return false;
        }
        // "!" takes two characters, others one; "a!b" gives operator "!b", rejected below, and
        // "a<=b" gives "<" with the unknown figure "=b".
        std::string o = term.substr(op, term[op] == '!' ? 2 : 1), rhs = term.substr(op + o.size());
        if (o == "=") {
            std::vector<bool> in(256, false);
            for (const std::string &item : split(rhs, ',')) {
                size_t dash = item.find('-');
                int lo, hi;
                // Without a dash both ends parse the whole item: "7" gives 7 to 7 and "1-4" gives
                // 1 to 4. Reversed ranges and ends above 255 are rejected.
                if (!parseInt(item.substr(0, dash), lo) ||
                    !parseInt(dash == std::string::npos ? item : item.substr(dash + 1), hi) || lo > hi ||
                    hi > 255) {
                    error = "bad class list in '" + term + "'";
                    return false;
                }
                for (int v = lo; v <= hi; ++v)
                    in[size_t(v)] = true;
            }
            // The 256 flags are copied into the closure, the figure is held by pointer.
            tests.push_back([a, in](int i) { return in[a->data[i]]; });
            continue;
        }
        // Any other operator needs a figure on the right, compared cell by cell.
        const Figure *b = find(figs, rhs == "." ? self : rhs);
        if (!b || (o != "<" && o != ">" && o != "!=")) {
            error = "bad comparison '" + term + "'";
            return false;
        }
        if (o == "<")
            tests.push_back([a, b](int i) { return a->data[i] < b->data[i]; });
        else if (o == ">")
            tests.push_back([a, b](int i) { return a->data[i] > b->data[i]; });
        else
            tests.push_back([a, b](int i) { return a->data[i] != b->data[i]; });
    }
    return true;
}

} // namespace

std::string formatPercent(double p)
{
    // Keeps a nonzero share from printing as 0: 0.4 gives "unter 1".
    if (p > 0 && p < 1)
        return "unter 1";
    // Likewise 99.6 does not round up to "100"; only exactly 100 prints so.
    if (p > 99 && p < 100)
        return "über 99";
    // Rounded half away from zero: 32.5 gives "33".
    return std::to_string(int(std::lround(p)));
}

std::string adverb(double p)
{
    if (p >= 90)
        return "fast überall";
    if (p >= 60)
        return "meist";
    // Strictly above 50: exactly 50 gives "nur zum Teil".
    if (p > 50)
        return "überwiegend";
    if (p >= 10)
        return "nur zum Teil";
    return "kaum";
}

double share(const std::vector<Figure> &figs, const std::string &self, const std::string &target,
             const std::string &domain, std::string &error)
{
    const Figure *own = find(figs, self);
    std::vector<Test> t, d;
    if (!own || !parseCondition(figs, self, target, t, error) ||
        !parseCondition(figs, self, domain, d, error))
        return -1;
    // Only cells where the figure's own data is nonzero are counted. all counts those passing
    // every domain test, in those that also pass every target test; 64 of 200 gives 32.0.
    long in = 0, all = 0;
    for (int i = 0; i < wgrid::W * wgrid::H; ++i) {
        if (!own->data[i])
            continue;
        bool ok = true;
        for (const auto &c : d)
            ok = ok && c(i);
        if (!ok)
            continue;
        ++all;
        bool hit = true;
        for (const auto &c : t)
            hit = hit && c(i);
        in += hit;
    }
    // A domain with no cells would divide by zero, so it is reported instead.
    if (all == 0) {
        error = "empty domain '" + domain + "'";
        return -1;
    }
    return 100.0 * double(in) / double(all);
}

double hectares(const std::vector<Figure> &figs, const std::string &self, const std::string &target,
                const std::string &domain, std::string &error)
{
    const Figure *own = find(figs, self);
    std::vector<Test> t, d;
    if (!own || !parseCondition(figs, self, target, t, error) || !parseCondition(figs, self, domain, d, error))
        return -1;
    // Domain and target tests are joined into one conjunction here; no cell gives 0 rather than an
    // error.
    long in = 0;
    for (int i = 0; i < wgrid::W * wgrid::H; ++i) {
        if (!own->data[i])
            continue;
        bool hit = true;
        for (const auto &c : d)
            hit = hit && c(i);
        for (const auto &c : t)
            hit = hit && c(i);
        in += hit;
    }
    // Each counted cell covers Cell × Cell; dividing by 10000 gives hectares for a cell side in
    // metres.
    return double(in) * wgrid::Cell * wgrid::Cell / 10000.0;
}

std::string formatHectares(double ha)
{
    // As the page "Flächen" writes large areas: whole hectares, a point between thousands.
    std::string digits = std::to_string(std::lround(ha));
    // Points go in from the right every three digits: 2762.4 gives "2762" and then "2.762", and
    // 1234567 gives "1.234.567".
    for (int k = int(digits.size()) - 3; k > 0; k -= 3)
        digits.insert(size_t(k), ".");
    return digits;
}

bool expand(std::vector<Figure> &figs, std::vector<Statement> &out, std::string &error)
{
    for (auto &f : figs) {
        for (auto &para : f.description) {
            // done collects the rewritten text. lastPercent is reset for each paragraph, so {was}
            // only matches a {pct} earlier in the same paragraph.
            std::string done, lastPercent;
            size_t pos = 0;
            while (true) {
                size_t open = para.find('{', pos);
                if (open == std::string::npos)
                    break;
                size_t close = para.find('}', open);
                size_t bar = para.find('|', open);
                // The '|' must come before the closing brace; a token without one is an error.
                if (close == std::string::npos || bar == std::string::npos || bar > close) {
                    error = f.ref + ": unterminated token";
                    return false;
                }
                std::string head = para.substr(open + 1, bar - open - 1);
                size_t space = head.find(' ');
                Statement s;
                s.ref = f.ref;
                s.kind = head.substr(0, space);
                // Without a space the target is empty and every cell meets it, so the share is
                // 100.
                s.target = space == std::string::npos ? std::string() : trim(head.substr(space + 1));
                s.domain = trim(para.substr(bar + 1, close - bar - 1));
                if (s.kind != "pct" && s.kind != "adv" && s.kind != "was" && s.kind != "ha") {
                    error = f.ref + ": unknown token '" + s.kind + "'";
                    return false;
                }
                // The literal text between the previous token and this one.
                std::string before = para.substr(pos, open - pos);
                if (s.kind == "ha") {
                    const double ha = hectares(figs, f.ref, s.target, s.domain, error);
                    if (ha < 0) {
                        error = f.ref + ": " + error;
                        return false;
                    }
                    s.text = formatHectares(ha);
                    done += before + s.text;
                    out.push_back(s);
                    pos = close + 1;
                    continue;
                }
                // The error from share is prefixed with the figure ref before returning.
                double p = share(figs, f.ref, s.target, s.domain, error);
                if (p < 0) {
                    error = f.ref + ": " + error;
                    return false;
                }
                if (s.kind == "was") {
                    // The same share before and after reads as the same, not as a change.
                    const std::string then = formatPercent(p);
                    // Matching is on formatted text, so 32.4 and 31.6 both read "32" and count as
                    // the same.
                    if (then == lastPercent) {
                        while (!before.empty() && before.back() == ' ')
                            before.pop_back();
                        // With no text since the last token, trailing spaces already in done are
                        // dropped, so the comma follows the previous word directly.
                        if (before.empty())
                            while (!done.empty() && done.back() == ' ')
                                done.pop_back();
                        // The record's kind becomes "same" or "pct", never "was".
                        s.kind = "same";
                        s.text = ", wie im Ausgangszustand";
                    } else {
                        s.kind = "pct";
                        s.text = then;
                        before += "gegenüber ";
                    }
                    // With 32 now and 63 before, "{pct …} {was …}" becomes "32 gegenüber 63 % im
                    // Ausgangszustand".
                    done += before + s.text + (s.kind == "pct" ? " % im Ausgangszustand" : "");
                    out.push_back(s);
                    pos = close + 1;
                    continue;
                }
                s.text = s.kind == "pct" ? formatPercent(p) : adverb(p);
                // Only {pct} sets lastPercent; {adv}, {ha} and {was} leave it as it was.
                if (s.kind == "pct")
                    lastPercent = s.text;
                done += before + s.text;
                out.push_back(s);
                pos = close + 1;
            }
            // The text after the last token is kept unchanged.
            para = done + para.substr(pos);
        }
    }
    return true;
}

} // namespace statements
