/*
 * Walks the Lexer's tokens once, keeping a stack of Group state: each '{' pushes a copy of the top
 * and each '}' pops it, so character and paragraph properties end with their group. Each group's
 * dest routes words, text and hex bytes. Text becomes runs, the font and colour tables fill
 * m_fonts and m_colors, a field instruction yields a hyperlink target, and skipped destinations
 * are dropped. Text bytes are buffered per code page and decoded by flushBytes, which runs before
 * any format change. Paragraphs, cell ends and row definitions go to DocumentWriter, whose
 * finish() closes the last table.
 */
#include "rtfreader.h"

#include "rtfcodepage.h"

#include <QTextDocument>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace rtf {

namespace {

// Deeper groups are counted but their contents ignored; Word never nests more than a few dozen.
constexpr size_t maxDepth = 2000;
// commitFont stops adding new font indices at maxFonts but still replaces existing ones, and
// commitColor drops entries past maxColors. Font names and field instructions stop growing near
// their lengths.
constexpr int maxFonts = 65536;
constexpr size_t maxColors = 65536;
constexpr qsizetype maxFontName = 256;
constexpr qsizetype maxFieldInstruction = 2048;
// Qt needs about 100 bytes and a few microseconds per block; beyond this many breaks a
// pathological file goes on as line breaks in one block.
constexpr int maxBreaks = 1000000;

// 15 twips per pixel is 1440 twips per inch at 96 pixels per inch; 720 twips become 48 pixels.
qreal twipsToPixels(int twips) { return twips / 15.0; }

// Keyword ids for the switches below. keywords() maps several RTF spellings to one id, for
// instance uldb, ulw and ulth all to kwUl, so they share its handling.
enum Kw {
    kwNone,
    // document
    kwAnsi, kwMac, kwPc, kwPca, kwAnsiCpg, kwDeff, kwDeftab, kwUc, kwU, kwBin,
    // destinations handled specially
    kwFontTable, kwColorTable, kwField, kwFieldInstruction, kwFieldResult,
    // font table
    kwF, kwFcharset, kwCpg, kwFroman, kwFswiss, kwFmodern, kwFscript, kwFdecor, kwFtech, kwFnil,
    // colour table
    kwRed, kwGreen, kwBlue,
    // characters
    kwPlain, kwFs, kwB, kwI, kwUl, kwUld, kwUldash, kwUldashd, kwUldashdd, kwUlwave, kwUlnone, kwStrike,
    kwCf, kwCb, kwHighlight, kwSuper, kwSub, kwNoSuperSub, kwUp, kwDn, kwV, kwCaps, kwScaps,
    // special characters
    kwEmdash, kwEndash, kwEmspace, kwEnspace, kwQmspace, kwBullet, kwLquote, kwRquote, kwLdblquote,
    kwRdblquote, kwZwj, kwZwnj, kwLtrmark, kwRtlmark, kwLine, kwTab,
    // paragraphs
    kwPar, kwSect, kwPard, kwQl, kwQr, kwQc, kwQj, kwLi, kwRi, kwFi, kwSb, kwSa, kwSl, kwSlmult,
    kwTx, kwTqr, kwTqc, kwTqdec, kwTb, kwParaBorder,
    // tables
    kwIntbl, kwItap, kwCell, kwNestcell, kwRow, kwTrowd, kwCellx, kwTrgaph, kwTrleft, kwTrql, kwTrqr,
    kwTrqc, kwTrpaddl, kwTrpaddr, kwTrpaddt, kwTrpaddb, kwClbrdrt, kwClbrdrl, kwClbrdrb, kwClbrdrr,
    kwTrbrdrt, kwTrbrdrl, kwTrbrdrb, kwTrbrdrr, kwTrbrdrh, kwTrbrdrv, kwClcbpat, kwTrcbpat, kwClmgf,
    kwClmrg, kwClvmgf, kwClvmrg, kwClvertalt, kwClvertalc, kwClvertalb,
    // border styles
    kwBrdrs, kwBrdrth, kwBrdrdb, kwBrdrdot, kwBrdrdash, kwBrdrdashdot, kwBrdrdashdotdot, kwBrdrinset,
    kwBrdroutset, kwBrdrengrave, kwBrdremboss, kwBrdrnone, kwBrdrOther, kwBrdrw, kwBrcf, kwClpadl, kwClpadr, kwClpadt, kwClpadb,
};

// Built once on first use. Keys are views of string literals, so they live as long as the program,
// and lookups take the lexer's views into the data without copying. A word that is not found maps
// to kwNone, which every switch ignores.
const std::unordered_map<std::string_view, int> &keywords()
{
    static const std::unordered_map<std::string_view, int> map = {
        {"ansi", kwAnsi}, {"mac", kwMac}, {"pc", kwPc}, {"pca", kwPca}, {"ansicpg", kwAnsiCpg},
        {"deff", kwDeff}, {"deftab", kwDeftab}, {"uc", kwUc}, {"u", kwU}, {"bin", kwBin},
        {"fonttbl", kwFontTable}, {"colortbl", kwColorTable}, {"field", kwField},
        {"fldinst", kwFieldInstruction}, {"fldrslt", kwFieldResult},
        {"f", kwF}, {"fcharset", kwFcharset}, {"cpg", kwCpg}, {"froman", kwFroman}, {"fswiss", kwFswiss},
        {"fmodern", kwFmodern}, {"fscript", kwFscript}, {"fdecor", kwFdecor}, {"ftech", kwFtech},
        {"fnil", kwFnil}, {"fbidi", kwFnil},
        {"red", kwRed}, {"green", kwGreen}, {"blue", kwBlue},
        {"plain", kwPlain}, {"fs", kwFs}, {"b", kwB}, {"i", kwI}, {"ul", kwUl}, {"uld", kwUld},
        {"uldb", kwUl}, {"ulw", kwUl}, {"ulth", kwUl}, {"ulthd", kwUld}, {"uldash", kwUldash},
        {"ulthdash", kwUldash}, {"ulldash", kwUldash}, {"uldashd", kwUldashd}, {"ulthdashd", kwUldashd},
        {"uldashdd", kwUldashdd}, {"ulthdashdd", kwUldashdd}, {"ulwave", kwUlwave}, {"ulhwave", kwUlwave},
        {"ululdbwave", kwUlwave}, {"ulnone", kwUlnone}, {"strike", kwStrike}, {"striked", kwStrike},
        {"cf", kwCf}, {"cb", kwCb}, {"chcbpat", kwCb}, {"highlight", kwHighlight}, {"super", kwSuper},
        {"sub", kwSub}, {"nosupersub", kwNoSuperSub}, {"up", kwUp}, {"dn", kwDn}, {"v", kwV},
        {"caps", kwCaps}, {"scaps", kwScaps},
        {"emdash", kwEmdash}, {"endash", kwEndash}, {"emspace", kwEmspace}, {"enspace", kwEnspace},
        {"qmspace", kwQmspace}, {"bullet", kwBullet}, {"lquote", kwLquote}, {"rquote", kwRquote},
        {"ldblquote", kwLdblquote}, {"rdblquote", kwRdblquote}, {"zwj", kwZwj}, {"zwnj", kwZwnj},
        {"ltrmark", kwLtrmark}, {"rtlmark", kwRtlmark}, {"line", kwLine}, {"tab", kwTab},
        {"par", kwPar}, {"sect", kwSect}, {"pard", kwPard}, {"ql", kwQl}, {"qr", kwQr}, {"qc", kwQc},
        {"qj", kwQj}, {"qd", kwQj}, {"li", kwLi}, {"lin", kwLi}, {"ri", kwRi}, {"rin", kwRi}, {"fi", kwFi},
        {"sb", kwSb}, {"sa", kwSa}, {"sl", kwSl}, {"slmult", kwSlmult}, {"tx", kwTx}, {"tqr", kwTqr},
        {"tqc", kwTqc}, {"tqdec", kwTqdec}, {"tb", kwTb},
        {"brdrt", kwParaBorder}, {"brdrb", kwParaBorder}, {"brdrl", kwParaBorder}, {"brdrr", kwParaBorder},
        {"box", kwParaBorder}, {"brdrbtw", kwParaBorder}, {"brdrbar", kwParaBorder},
        {"chbrdr", kwParaBorder},
        {"intbl", kwIntbl}, {"itap", kwItap}, {"cell", kwCell}, {"nestcell", kwNestcell}, {"row", kwRow},
        {"trowd", kwTrowd}, {"cellx", kwCellx}, {"trgaph", kwTrgaph}, {"trleft", kwTrleft},
        {"trql", kwTrql}, {"trqr", kwTrqr}, {"trqc", kwTrqc}, {"trpaddl", kwTrpaddl},
        {"trpaddr", kwTrpaddr}, {"trpaddt", kwTrpaddt}, {"trpaddb", kwTrpaddb}, {"clbrdrt", kwClbrdrt},
        {"clbrdrl", kwClbrdrl}, {"clbrdrb", kwClbrdrb}, {"clbrdrr", kwClbrdrr}, {"trbrdrt", kwTrbrdrt},
        {"trbrdrl", kwTrbrdrl}, {"trbrdrb", kwTrbrdrb}, {"trbrdrr", kwTrbrdrr}, {"trbrdrh", kwTrbrdrh},
        {"trbrdrv", kwTrbrdrv}, {"clcbpat", kwClcbpat}, {"trcbpat", kwTrcbpat}, {"clmgf", kwClmgf},
        {"clmrg", kwClmrg}, {"clvmgf", kwClvmgf}, {"clvmrg", kwClvmrg}, {"clvertalt", kwClvertalt},
        {"clvertalc", kwClvertalc}, {"clvertalb", kwClvertalb},
        {"brdrs", kwBrdrs}, {"brdrhair", kwBrdrs}, {"brdrth", kwBrdrth}, {"brdrdb", kwBrdrdb},
        {"brdrdot", kwBrdrdot}, {"brdrdash", kwBrdrdash}, {"brdrdashsm", kwBrdrdash},
        {"brdrdashd", kwBrdrdashdot}, {"brdrdashdd", kwBrdrdashdotdot}, {"brdrinset", kwBrdrinset},
        {"brdroutset", kwBrdroutset}, {"brdrengrave", kwBrdrengrave}, {"brdremboss", kwBrdremboss},
        {"brdrnone", kwBrdrnone}, {"brdrnil", kwBrdrnone}, {"brdrtbl", kwBrdrnone},
        {"brdrsh", kwBrdrOther}, {"brdrtriple", kwBrdrOther}, {"brdrwavy", kwBrdrOther},
        {"brdrw", kwBrdrw}, {"brdrcf", kwBrcf}, {"brcf", kwBrcf}, {"clpadl", kwClpadl},
        {"clpadr", kwClpadr}, {"clpadt", kwClpadt}, {"clpadb", kwClpadb},
    };
    return map;
}

// Destinations whose contents are never shown, even without \*.
bool isSkippedDestination(std::string_view w)
{
    // handleDestination checks every control word against this set, so these destinations are
    // skipped whether or not \* precedes them.
    static const std::unordered_map<std::string_view, bool> set = {
        {"stylesheet", true}, {"info", true}, {"pict", true}, {"object", true}, {"header", true},
        {"headerl", true}, {"headerr", true}, {"headerf", true}, {"footer", true}, {"footerl", true},
        {"footerr", true}, {"footerf", true}, {"listtable", true}, {"listoverridetable", true},
        {"rsidtbl", true}, {"generator", true}, {"themedata", true}, {"colorschememapping", true},
        {"latentstyles", true}, {"datastore", true}, {"xmlnsttbl", true}, {"pgdsctbl", true},
        {"revtbl", true}, {"filetbl", true}, {"nonshppict", true}, {"footnote", true},
        {"annotation", true}, {"atnid", true}, {"atnauthor", true}, {"bkmkstart", true},
        {"bkmkend", true}, {"template", true}, {"docvar", true}, {"userprops", true}, {"pn", true},
        {"pntxta", true}, {"pntxtb", true}, {"xe", true}, {"tc", true}, {"txe", true}, {"rxe", true},
        {"private", true}, {"nonesttables", true}, {"ftnsep", true}, {"ftnsepc", true}, {"ftncn", true},
        {"aftnsep", true}, {"aftnsepc", true}, {"aftncn", true}, {"background", true}, {"objdata", true},
        {"shpinst", true}, {"do", true}, {"comment", true}, {"title", true}, {"subject", true},
        {"author", true}, {"operator", true}, {"keywords", true}, {"doccomm", true}, {"company", true},
        {"mmathPr", true}, {"fchars", true}, {"lchars", true}, {"panose", true}, {"falt", true},
        {"passwordhash", true}, {"protusertbl", true}, {"wgrffmtfilter", true}, {"fontemb", true},
        {"fontfile", true}, {"upr", true}, {"listpicture", true},
    };
    return set.count(w) != 0;
}

QString hyperlinkTarget(const QString &instruction)
{
    // The first pair of double quotes after HYPERLINK gives the target, and a \l switch anywhere
    // in the instruction makes it a local anchor: HYPERLINK \l "totals" gives #totals. Any other
    // instruction, or one with fewer than two quotes, gives an empty string, which charFormat
    // treats as no link.
    const QString s = instruction.trimmed();
    if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    const qsizetype open = s.indexOf(QLatin1Char('"'));
    const qsizetype close = open >= 0 ? s.indexOf(QLatin1Char('"'), open + 1) : -1;
    if (close < 0)
        return {};
    const QString target = s.mid(open + 1, close - open - 1);
    return s.contains(QLatin1String("\\l")) ? QLatin1Char('#') + target : target;
}

} // namespace

Reader::Reader(const QByteArray &data, QTextDocument *doc)
    : m_lex(data), m_doc(doc), m_writer(doc), m_breakBudget(maxBreaks)
{
    // The one entry pushed here is the base state below the document's root group. The stack never
    // shrinks below it, so size() == 2 means inside the root group. Reserving avoids reallocation
    // at usual nesting depths.
    m_stack.reserve(64);
    m_stack.emplace_back();
}

void Reader::warn(const QString &message)
{
    // Counts every warning but keeps only the first message for the result.
    if (m_warnings++ == 0)
        m_firstWarning = message;
}

ImportResult Reader::run()
{
    for (Lexer::Token t = m_lex.next(); t.type != Lexer::Type::End; t = m_lex.next()) {
        if (t.type == Lexer::Type::GroupOpen) {
            openGroup();
            // A group opened at depth two after the root closed is trailing data. It is read like
            // the rest, and clearing m_rootClosed lets the next return to depth one count as the
            // root's end again.
            if (m_rootClosed && m_stack.size() == 2 && m_excessDepth == 0) {
                warn(QStringLiteral("data after the end of the document"));
                m_rootClosed = false; // warn once, read on
            }
            continue;
        }
        if (t.type == Lexer::Type::GroupClose) {
            closeGroup();
            // When the root closes with only whitespace or NUL bytes left, reading stops. Any
            // other bytes are read on and flagged by the check above.
            if (m_stack.size() == 1 && !m_rootClosed) {
                m_rootClosed = true;
                if (m_lex.onlyWhitespaceLeft())
                    break;
            }
            continue;
        }
        const bool isBin = t.type == Lexer::Type::Word && t.word == "bin";
        // In skipped destinations and in groups nested too deeply, tokens are dropped, but \binN
        // bytes are still jumped over, since raw binary may hold braces that would throw off the
        // group count.
        if (m_excessDepth > 0 || top().dest == Dest::Skip) {
            if (isBin && t.hasParam)
                m_lex.skipBytes(t.param);
            continue;
        }
        if (m_ucSkip > 0) {
            // The fallback after \uN: any token counts as one character, text bytes one each.
            if (t.type == Lexer::Type::Text) {
                const size_t n = std::min<size_t>(t.word.size(), size_t(m_ucSkip));
                m_ucSkip -= int(n);
                t.word.remove_prefix(n);
                if (t.word.empty())
                    continue;
            } else {
                --m_ucSkip;
                if (isBin && t.hasParam)
                    m_lex.skipBytes(t.param);
                continue;
            }
        }
        // \* applies only to the next control word, so any other token cancels it; handleWord
        // clears it for words.
        if (t.type != Lexer::Type::Word && !(t.type == Lexer::Type::Symbol && t.symbol == '*'))
            m_star = false;
        switch (t.type) {
        case Lexer::Type::Word:
            handleWord(t);
            break;
        case Lexer::Type::Symbol:
            handleSymbol(t.symbol);
            break;
        case Lexer::Type::Text:
            handleText(t.word);
            break;
        case Lexer::Type::HexByte:
            handleHexByte(t.hexByte);
            break;
        default:
            break;
        }
    }
    // Pending bytes are decoded before the end-of-data checks so that the last paragraph includes
    // them.
    flushBytes();
    if (m_stack.size() > 1 || m_excessDepth > 0)
        warn(QStringLiteral("unexpected end of data: %1 groups left open")
                 .arg(qsizetype(m_stack.size()) - 1 + m_excessDepth));
    // A last paragraph without its \par is still kept. It goes into a cell only when a group is
    // still open and that group's state has \intbl.
    if (!m_para.runs.empty()) {
        const bool inCell = m_stack.size() > 1 && top().para.inTable;
        endParagraph(inCell);
    }
    // finish() writes a row whose \row never came, using the current row definition, and ends any
    // open table.
    m_writer.finish(m_rowDef);
    // \deftab reaches Qt only as the document's default tab distance. Zero or negative values were
    // stored as -1 and leave Qt's default.
    if (m_defaultTab > 0) {
        QTextOption option = m_doc->defaultTextOption();
        option.setTabStopDistance(twipsToPixels(m_defaultTab));
        m_doc->setDefaultTextOption(option);
    }
    ImportResult result;
    // ok is always true here; importRtf decides whether the data was empty or not RTF.
    result.ok = true;
    result.warnings = m_warnings;
    result.firstWarning = m_firstWarning;
    return result;
}

void Reader::openGroup()
{
    flushBytes();
    m_ucSkip = 0;
    m_star = false;
    // Past maxDepth no state is pushed. The group is only counted in m_excessDepth, which
    // closeGroup counts back down, and run() drops the group's contents while the count is above
    // zero.
    if (m_excessDepth > 0 || m_stack.size() >= maxDepth) {
        if (m_excessDepth++ == 0)
            warn(QStringLiteral("groups nested too deeply"));
        return;
    }
    // The child starts as a copy of its parent, so properties set inside it vanish when it is
    // popped.
    m_stack.push_back(m_stack.back());
}

void Reader::closeGroup()
{
    // Flushed before the pop so that the text keeps the closing group's format and code page.
    flushBytes();
    m_ucSkip = 0;
    m_star = false;
    if (m_excessDepth > 0) {
        --m_excessDepth;
        return;
    }
    // A '}' with only the base state left has no group to close; it is counted as damage and
    // otherwise ignored.
    if (m_stack.size() <= 1) {
        warn(QStringLiteral("unbalanced '}'"));
        return;
    }
    if (m_stack.size() == 2 && !m_para.runs.empty())
        endParagraph(top().para.inTable); // the last paragraph needs the root group's properties
    const Dest closing = top().dest;
    const Dest parent = m_stack[m_stack.size() - 2].dest;
    // A font or colour entry without its final ';' is still committed when its table closes. A
    // colour is committed only when a component was set since the last ';', so the usual trailing
    // ';' adds no extra entry.
    if (closing == Dest::FontTable)
        commitFont();
    else if (closing == Dest::ColorTable && m_colorSet)
        commitColor();
    else if (closing == Dest::FieldInstruction && parent != Dest::FieldInstruction)
        m_fieldHref = hyperlinkTarget(m_fieldInstruction);
    m_stack.pop_back();
}

bool Reader::handleDestination(std::string_view word)
{
    // Sets the destination of the current group, which is the group the word opens. It returns
    // false for anything that is not a known destination, so the caller goes on to read the word
    // as an ordinary keyword.
    Group &g = top();
    if (word == "fonttbl") {
        g.dest = Dest::FontTable;
        // Starting the font table resets the pending entry, so nothing before it is taken as a
        // font name.
        m_fontIndex = -1;
        m_fontName.clear();
    } else if (word == "colortbl") {
        g.dest = Dest::ColorTable;
        m_colorSet = false;
    } else if (word == "fldinst") {
        g.dest = Dest::FieldInstruction;
        m_fieldInstruction.clear();
    } else if (word == "fldrslt") {
        g.dest = Dest::Text;
        // The field result's text carries the link from the instruction before it, and nested
        // groups inherit href by copy.
        g.chr.href = m_fieldHref;
    } else if (isSkippedDestination(word)) {
        g.dest = Dest::Skip;
    } else {
        return false;
    }
    return true;
}

void Reader::handleWord(const Lexer::Token &t)
{
    if (m_star) {
        // \* marks a destination that may be skipped when it is not understood.
        m_star = false;
        // An unknown word after \* skips the whole group; a known destination is handled just as
        // without \*.
        if (!handleDestination(t.word))
            top().dest = Dest::Skip;
        return;
    }
    if (handleDestination(t.word))
        return;
    const auto it = keywords().find(t.word);
    const int kw = it == keywords().end() ? kwNone : it->second;
    const int p = t.param;
    // A word with no parameter or a non-zero one switches on: \b and \b1 set bold, and \b0 clears
    // it.
    const bool on = !t.hasParam || p != 0;
    Group &g = top();

    switch (kw) { // words that act in every destination
    case kwBin:
        // Here \bin sits in a destination that is read. Declaring more bytes than remain earns a
        // warning, and without a parameter nothing is skipped.
        if (t.hasParam && m_lex.skipBytes(t.param) < t.param)
            warn(QStringLiteral("\\bin data cut short"));
        return;
    case kwUc:
        g.uc = std::clamp(p, 0, 16);
        return;
    case kwAnsi:
        m_ansiCodePage = 1252;
        return;
    case kwMac:
        m_ansiCodePage = 10000;
        return;
    case kwPc:
        m_ansiCodePage = 437;
        return;
    case kwPca:
        m_ansiCodePage = 850;
        return;
    case kwAnsiCpg:
        // A missing, zero or negative parameter falls back to 1252.
        m_ansiCodePage = p > 0 ? p : 1252;
        return;
    case kwDeff:
        m_defaultFont = p;
        // Runs with no \f use the default font, so cached formats are stale.
        m_formatValid = false;
        return;
    case kwDeftab:
        // -1 marks no default tab, which run() leaves alone.
        m_defaultTab = p > 0 ? p : -1;
        return;
    case kwU: {
        int code = p < 0 ? p + 65536 : p;
        appendChar(char16_t(std::clamp(code, 0, 0xFFFF)));
        m_ucSkip = g.uc;
        return;
    }
    default:
        break;
    }

    // Words in the font table are not formatting; handleFontTableWord reads each entry's index,
    // charset, code page and family.
    if (g.dest == Dest::FontTable) {
        handleFontTableWord(t.word, t);
        return;
    }
    if (g.dest == Dest::ColorTable) {
        // Components are clamped to 0..255. m_colorSet marks that the next ';' or the table's end
        // commits a real colour rather than auto.
        if (kw == kwRed)
            m_red = std::clamp(p, 0, 255), m_colorSet = true;
        else if (kw == kwGreen)
            m_green = std::clamp(p, 0, 255), m_colorSet = true;
        else if (kw == kwBlue)
            m_blue = std::clamp(p, 0, 255), m_colorSet = true;
        return;
    }
    // Field instructions and every other destination ignore the remaining words.
    if (g.dest != Dest::Text)
        return;

    // Bytes written under the old format or font are decoded and placed before this word can
    // change either.
    flushBytes();
    CharState &c = g.chr;
    ParaState &para = g.para;
    switch (kw) {
    case kwField:
        // Each field starts without a link, so a field that is not a HYPERLINK does not reuse the
        // previous field's target.
        m_fieldInstruction.clear();
        m_fieldHref.clear();
        break;
    case kwPlain: {
        // \plain resets every character property but keeps the link, so plain text inside a
        // hyperlink's result still links.
        const QString href = c.href;
        c = CharState();
        c.href = href;
        break;
    }
    case kwF:
        c.font = p;
        break;
    case kwFs:
        // The value is in half-points. No parameter gives 24, which is 12 pt; other values are
        // kept between 1 and 1638 pt.
        c.halfPoints = t.hasParam ? std::clamp(p, 2, 3276) : 24;
        break;
    case kwB:
        c.bold = on;
        break;
    case kwI:
        c.italic = on;
        break;
    case kwUl:
        c.underline = on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline;
        break;
    case kwUld:
        c.underline = on ? QTextCharFormat::DotLine : QTextCharFormat::NoUnderline;
        break;
    case kwUldash:
        c.underline = on ? QTextCharFormat::DashUnderline : QTextCharFormat::NoUnderline;
        break;
    case kwUldashd:
        c.underline = on ? QTextCharFormat::DashDotLine : QTextCharFormat::NoUnderline;
        break;
    case kwUldashdd:
        c.underline = on ? QTextCharFormat::DashDotDotLine : QTextCharFormat::NoUnderline;
        break;
    case kwUlwave:
        c.underline = on ? QTextCharFormat::WaveUnderline : QTextCharFormat::NoUnderline;
        break;
    case kwUlnone:
        c.underline = QTextCharFormat::NoUnderline;
        break;
    case kwStrike:
        c.strike = on;
        break;
    case kwCf:
        c.foreground = p;
        break;
    case kwCb:
    case kwHighlight:
        c.background = p;
        break;
    case kwSuper:
        c.verticalPosition = QTextCharFormat::AlignSuperScript;
        break;
    case kwSub:
        c.verticalPosition = QTextCharFormat::AlignSubScript;
        break;
    case kwNoSuperSub:
        c.verticalPosition = QTextCharFormat::AlignNormal;
        break;
    case kwUp:
        c.verticalPosition = p != 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal;
        break;
    case kwDn:
        c.verticalPosition = p != 0 ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal;
        break;
    case kwV:
        c.hidden = on;
        break;
    case kwCaps:
        c.caps = on ? QFont::AllUppercase : QFont::MixedCase;
        break;
    case kwScaps:
        c.caps = on ? QFont::SmallCaps : QFont::MixedCase;
        break;
    case kwEmdash: appendChar(0x2014); break;
    case kwEndash: appendChar(0x2013); break;
    case kwEmspace: appendChar(0x2003); break;
    case kwEnspace: appendChar(0x2002); break;
    case kwQmspace: appendChar(0x2005); break;
    case kwBullet: appendChar(0x2022); break;
    case kwLquote: appendChar(0x2018); break;
    case kwRquote: appendChar(0x2019); break;
    case kwLdblquote: appendChar(0x201C); break;
    case kwRdblquote: appendChar(0x201D); break;
    case kwZwj: appendChar(0x200D); break;
    case kwZwnj: appendChar(0x200C); break;
    case kwLtrmark: appendChar(0x200E); break;
    case kwRtlmark: appendChar(0x200F); break;
    case kwLine: appendChar(QChar::LineSeparator); break;
    case kwTab: appendChar(u'\t'); break;
    case kwPar:
    case kwSect:
        // With the break budget spent, spendBreak writes a line separator instead, and the
        // paragraph goes on.
        if (spendBreak())
            endParagraph(para.inTable);
        break;
    case kwPard:
        // \pard resets all paragraph state, \intbl included, so every table paragraph must repeat
        // \intbl.
        para = ParaState();
        break;
    // These indices select from the table in blockFormat: left, right, centre, justify.
    case kwQl: para.alignment = 0; break;
    case kwQr: para.alignment = 1; break;
    case kwQc: para.alignment = 2; break;
    case kwQj: para.alignment = 3; break;
    // Kept within maxTwips like cell positions: Qt's layout takes minutes over margins of
    // millions of pixels (and -INT_MIN would overflow).
    case kwLi: para.leftIndent = std::clamp(p, -maxTwips, maxTwips); break;
    case kwRi: para.rightIndent = std::clamp(p, -maxTwips, maxTwips); break;
    case kwFi: para.firstIndent = std::clamp(p, -maxTwips, maxTwips); break;
    case kwSb: para.spaceBefore = std::clamp(p, -maxTwips, maxTwips); break;
    case kwSa: para.spaceAfter = std::clamp(p, -maxTwips, maxTwips); break;
    // The sign is kept. blockFormat reads a negative value as an exact height, and a positive one
    // as a minimum or, with \slmult, a multiple.
    case kwSl: para.lineSpacing = std::clamp(p, -maxTwips, maxTwips); break;
    case kwSlmult: para.lineMultiple = on; break;
    case kwTqr: para.nextTabType = QTextOption::RightTab; break;
    case kwTqc: para.nextTabType = QTextOption::CenterTab; break;
    case kwTqdec: para.nextTabType = QTextOption::DelimiterTab; break;
    case kwTx:
        // At most 64 stops per paragraph. The type from a preceding \tqr, \tqc or \tqdec applies
        // to the next stop only, and further \tx words still reset it. A decimal tab aligns on '.'
        // under code page 1252 and on ',' otherwise.
        if (para.tabs.size() < 64) {
            QTextOption::Tab tab(twipsToPixels(std::clamp(p, 0, maxTwips)), para.nextTabType);
            if (tab.type == QTextOption::DelimiterTab)
                tab.delimiter = QLatin1Char(m_ansiCodePage == 1252 ? '.' : ',');
            para.tabs.append(tab);
        }
        para.nextTabType = QTextOption::LeftTab;
        break;
    case kwTb:
        // A \tb bar tab adds no stop; it only clears the pending type.
        para.nextTabType = QTextOption::LeftTab;
        break;
    case kwParaBorder:
        m_border = nullptr; // paragraph borders are not drawn
        break;
    case kwIntbl:
        para.inTable = true;
        break;
    case kwItap:
        // \itap gives the nesting level, and any level above zero counts as in a table, because
        // nested tables are flattened.
        para.inTable = p > 0;
        break;
    case kwCell:
        // A cell ends only when a break is left to spend; otherwise its text goes on in the same
        // cell after a line separator.
        if (spendBreak()) {
            endParagraph(true);
            m_writer.endCell();
        }
        break;
    case kwNestcell:
        // Nested tables are flattened: each nested cell becomes a paragraph of the outer cell.
        if (spendBreak())
            endParagraph(true);
        break;
    case kwRow:
        if (spendBreak()) {
            // An empty pending paragraph is not written, because the last \cell already ended it.
            // m_rowDef stays current until the next \trowd.
            if (!m_para.runs.empty())
                endParagraph(true);
            m_writer.endRow(m_rowDef);
        }
        break;
    default:
        // Table-definition and border words, and unknown words, end up here.
        handleTableWord(kw, t);
        break;
    }
}

void Reader::handleTableWord(int kw, const Lexer::Token &t)
{
    const int p = t.param;
    // Style words apply to the border last chosen by a \clbrdr or \trbrdr word. With none chosen,
    // m_border is null and they do nothing.
    auto setBorderStyle = [&](QTextFrameFormat::BorderStyle style) {
        if (m_border) {
            m_border->set = true;
            m_border->style = style;
        }
    };
    switch (kw) {
    case kwTrowd:
        // m_border is cleared along with the definitions, so style words before the next border
        // word cannot reach a border of the new row.
        m_rowDef = RowDef();
        m_cellDef = CellDef();
        m_border = nullptr;
        break;
    case kwCellx:
        // Cell properties come before their \cellx: the collected CellDef is stored with its right
        // edge, then reset for the next cell. Cells past maxCellsPerRow are not defined, and
        // m_border is cleared because it may point into the reset CellDef.
        m_cellDef.right = std::clamp(p, -maxTwips, maxTwips);
        if (m_rowDef.cells.size() < size_t(DocumentWriter::maxCellsPerRow))
            m_rowDef.cells.push_back(m_cellDef);
        m_cellDef = CellDef();
        m_border = nullptr;
        break;
    // Negative gaps and paddings become 0, so -1 in RowDef and CellDef keeps its meaning of unset.
    case kwTrgaph: m_rowDef.gap = std::max(p, 0); break;
    case kwTrleft: m_rowDef.left = std::clamp(p, -maxTwips, maxTwips); break;
    case kwTrql: m_rowDef.alignment = Qt::AlignLeft; break;
    case kwTrqr: m_rowDef.alignment = Qt::AlignRight; break;
    case kwTrqc: m_rowDef.alignment = Qt::AlignHCenter; break;
    case kwTrpaddl: m_rowDef.padding[Left] = std::max(p, 0); break;
    case kwTrpaddr: m_rowDef.padding[Right] = std::max(p, 0); break;
    case kwTrpaddt: m_rowDef.padding[Top] = std::max(p, 0); break;
    case kwTrpaddb: m_rowDef.padding[Bottom] = std::max(p, 0); break;
    case kwClbrdrt: m_border = &m_cellDef.borders[Top]; break;
    case kwClbrdrl: m_border = &m_cellDef.borders[Left]; break;
    case kwClbrdrb: m_border = &m_cellDef.borders[Bottom]; break;
    case kwClbrdrr: m_border = &m_cellDef.borders[Right]; break;
    case kwTrbrdrt: m_border = &m_rowDef.borders[Top]; break;
    case kwTrbrdrl: m_border = &m_rowDef.borders[Left]; break;
    case kwTrbrdrb: m_border = &m_rowDef.borders[Bottom]; break;
    case kwTrbrdrr: m_border = &m_rowDef.borders[Right]; break;
    case kwTrbrdrh: m_border = &m_rowDef.borders[InsideH]; break;
    case kwTrbrdrv: m_border = &m_rowDef.borders[InsideV]; break;
    // color() turns index 0 and unknown indices into an invalid colour, meaning no background.
    case kwClcbpat: m_cellDef.background = color(p); break;
    case kwTrcbpat: m_rowDef.background = color(p); break;
    case kwClpadl: m_cellDef.padding[Left] = std::max(p, 0); break;
    case kwClpadr: m_cellDef.padding[Right] = std::max(p, 0); break;
    case kwClpadt: m_cellDef.padding[Top] = std::max(p, 0); break;
    case kwClpadb: m_cellDef.padding[Bottom] = std::max(p, 0); break;
    case kwClmgf: m_cellDef.mergeFirst = true; break;
    case kwClmrg: m_cellDef.merged = true; break;
    case kwClvmgf: m_cellDef.vmergeFirst = true; break;
    case kwClvmrg: m_cellDef.vmerged = true; break;
    case kwClvertalt: m_cellDef.valign = QTextCharFormat::AlignTop; break;
    case kwClvertalc: m_cellDef.valign = QTextCharFormat::AlignMiddle; break;
    case kwClvertalb: m_cellDef.valign = QTextCharFormat::AlignBottom; break;
    case kwBrdrs:
    // Shadowed, triple and wavy borders are drawn solid.
    case kwBrdrOther: setBorderStyle(QTextFrameFormat::BorderStyle_Solid); break;
    case kwBrdrth:
        setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        // A thick border is at least 30 twips wide. A later \brdrw can still set any width, while
        // an earlier, wider one is kept.
        if (m_border && m_border->widthTwips < 30)
            m_border->widthTwips = 30;
        break;
    case kwBrdrdb: setBorderStyle(QTextFrameFormat::BorderStyle_Double); break;
    case kwBrdrdot: setBorderStyle(QTextFrameFormat::BorderStyle_Dotted); break;
    case kwBrdrdash: setBorderStyle(QTextFrameFormat::BorderStyle_Dashed); break;
    case kwBrdrdashdot: setBorderStyle(QTextFrameFormat::BorderStyle_DotDash); break;
    case kwBrdrdashdotdot: setBorderStyle(QTextFrameFormat::BorderStyle_DotDotDash); break;
    case kwBrdrinset: setBorderStyle(QTextFrameFormat::BorderStyle_Inset); break;
    case kwBrdroutset: setBorderStyle(QTextFrameFormat::BorderStyle_Outset); break;
    case kwBrdrengrave: setBorderStyle(QTextFrameFormat::BorderStyle_Groove); break;
    case kwBrdremboss: setBorderStyle(QTextFrameFormat::BorderStyle_Ridge); break;
    case kwBrdrnone: setBorderStyle(QTextFrameFormat::BorderStyle_None); break;
    case kwBrdrw:
        // Widths are kept between 0 and 1440 twips, which is one inch.
        if (m_border)
            m_border->widthTwips = std::clamp(p, 0, 1440);
        break;
    case kwBrcf:
        if (m_border)
            m_border->color = color(p);
        break;
    default:
        break; // unknown words are ignored
    }
}

// \fN first commits the entry before it, so a table whose entries lack ';' still yields each font;
// it then starts a new entry, and a missing parameter gives index 0. \fnil, \ftech and \fbidi
// leave the family hint unchanged.
void Reader::handleFontTableWord(std::string_view, const Lexer::Token &t)
{
    const auto it = keywords().find(t.word);
    const int kw = it == keywords().end() ? kwNone : it->second;
    switch (kw) {
    case kwF:
        commitFont();
        m_fontIndex = t.param;
        break;
    case kwFcharset: m_fontCharset = t.param; break;
    case kwCpg: m_fontCodePage = t.param; break;
    case kwFroman: m_fontHint = QFont::Serif; break;
    case kwFswiss: m_fontHint = QFont::SansSerif; break;
    case kwFmodern: m_fontHint = QFont::TypeWriter; break;
    case kwFscript: m_fontHint = QFont::Cursive; break;
    case kwFdecor: m_fontHint = QFont::Decorative; break;
    default: break;
    }
}

void Reader::handleSymbol(char c)
{
    // \* is noted for the next word in every destination.
    if (c == '*') {
        m_star = true;
        return;
    }
    switch (top().dest) {
    case Dest::Text:
        break;
    // Escaped backslashes and braces are literal characters of a field instruction or font name;
    // other symbols there are dropped.
    case Dest::FieldInstruction:
        if (c == '\\' || c == '{' || c == '}')
            m_fieldInstruction.append(QLatin1Char(c));
        return;
    case Dest::FontTable:
        if (c == '\\' || c == '{' || c == '}')
            m_fontName.append(c);
        return;
    default:
        return;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // Escaped characters go into the byte buffer like plain text, so an escaped byte that ends
        // a double-byte character still joins its lead byte.
        appendByte(c);
        break;
    // \~ is a non-breaking space, \- a soft hyphen and \_ a non-breaking hyphen.
    case '~': appendChar(0x00A0); break;
    case '-': appendChar(0x00AD); break;
    case '_': appendChar(0x2011); break;
    case '\t': appendChar(u'\t'); break;
    case '\r':
    case '\n':
        if (spendBreak())
            endParagraph(top().para.inTable); // a backslash before a line break is \par
        break;
    default:
        break; // \: \| and unknown symbols show nothing
    }
}

void Reader::handleText(std::string_view bytes)
{
    switch (top().dest) {
    case Dest::Text:
        // Bytes are buffered rather than decoded one at a time, so the characters of multi-byte
        // code pages stay together.
        for (char b : bytes)
            appendByte(b);
        break;
    case Dest::FontTable:
        for (char b : bytes) {
            // A ';' ends a font entry. Name bytes past maxFontName are dropped, but the entry is
            // still committed.
            if (b == ';')
                commitFont();
            else if (m_fontName.size() < maxFontName)
                m_fontName.append(b);
        }
        break;
    case Dest::ColorTable:
        // Only ';' matters in the colour table, and each one commits an entry that is auto when no
        // component was set. Example: {\colortbl;\red255\green0\blue0;} gives index 0 auto and
        // index 1 red.
        for (char b : bytes) {
            if (b == ';')
                commitColor();
        }
        break;
    case Dest::FieldInstruction:
        // The limit is checked before appending, so one text token may carry the instruction past
        // it. The bytes are read as Latin-1.
        if (m_fieldInstruction.size() < maxFieldInstruction)
            m_fieldInstruction.append(QString::fromLatin1(bytes.data(), qsizetype(bytes.size())));
        break;
    default:
        break;
    }
}

void Reader::handleHexByte(unsigned char byte)
{
    switch (top().dest) {
    case Dest::Text:
        // A \'hh byte in text is decoded with the current font's code page, just as raw bytes are.
        appendByte(char(byte));
        break;
    case Dest::FontTable:
        // Name bytes stay raw until commitFont decodes them with the entry's code page.
        if (m_fontName.size() < maxFontName)
            m_fontName.append(char(byte));
        break;
    case Dest::FieldInstruction:
        if (m_fieldInstruction.size() < maxFieldInstruction)
            m_fieldInstruction.append(QChar(byteToUnicode(1252, byte)));
        break;
    default:
        break;
    }
}

void Reader::commitFont()
{
    // An entry needs an index and a name. Past maxFonts, only indices already present may be
    // replaced, and a repeated index replaces the earlier entry.
    if (m_fontIndex >= 0 && !m_fontName.isEmpty() && (m_fonts.size() < maxFonts || m_fonts.contains(m_fontIndex))) {
        Font f;
        // An explicit \cpg wins; otherwise codePageForCharset maps the charset. Charsets 0 and 1,
        // or no charset, store -1, so codePage() uses \ansicpg as it stands when the text is
        // decoded.
        f.codePage = m_fontCodePage > 0 ? m_fontCodePage : codePageForCharset(m_fontCharset, m_ansiCodePage);
        if (m_fontCharset == 0 || m_fontCharset == 1 || m_fontCharset == -1)
            f.codePage = m_fontCodePage > 0 ? m_fontCodePage : -1; // follows \ansicpg
        const int cp = f.codePage > 0 ? f.codePage : m_ansiCodePage;
        // The name is decoded with the entry's page, or with \ansicpg when it has none. A name
        // that is only spaces is not stored.
        f.name = decodeBytes(cp, m_fontName).trimmed();
        f.hint = m_fontHint;
        if (!f.name.isEmpty())
            m_fonts.insert(m_fontIndex, f);
    }
    // Reset for the next entry in every case. Cached formats are invalidated because a font's name
    // or code page may have changed.
    m_fontName.clear();
    m_fontCharset = -1;
    m_fontCodePage = -1;
    m_fontHint = 0;
    m_formatValid = false;
}

void Reader::commitColor()
{
    // An entry with no component set is stored as an invalid QColor, meaning auto.
    if (m_colors.size() < maxColors)
        m_colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
    m_red = m_green = m_blue = 0;
    m_colorSet = false;
}

QColor Reader::color(int index) const
{
    // Negative and out-of-range indices are treated as auto too.
    if (index <= 0 || size_t(index) >= m_colors.size())
        return {}; // 0 is "auto"
    return m_colors[size_t(index)];
}

int Reader::codePage() const
{
    // Text with no \f uses \deff. A font without its own code page, or one not in the table,
    // decodes with \ansicpg.
    const CharState &c = m_stack.back().chr;
    const int index = c.font >= 0 ? c.font : m_defaultFont;
    const auto it = m_fonts.constFind(index);
    if (it != m_fonts.constEnd() && it->codePage > 0)
        return it->codePage;
    return m_ansiCodePage;
}

void Reader::appendByte(char byte)
{
    // A change of code page starts a new buffer, so bytes collected so far are decoded under the
    // page they were written in. Two \'hh bytes forming one double-byte character in one font stay
    // in one buffer and decode together.
    const int cp = codePage();
    if (!m_bytes.isEmpty() && cp != m_bytesCodePage)
        flushBytes();
    m_bytesCodePage = cp;
    m_bytes.append(byte);
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    QString text;
    // 65001 is UTF-8 and is decoded by Qt directly, control bytes included.
    if (m_bytesCodePage == 65001) {
        text = QString::fromUtf8(m_bytes);
    } else {
        // Control bytes are not text (no double-byte page uses them in a character).
        m_bytes.removeIf([](char b) { return static_cast<unsigned char>(b) < 0x20 && b != '\t'; });
        text = decodeBytes(m_bytesCodePage, m_bytes);
    }
    // The text takes the current group's format; callers flush before changing it.
    m_bytes.clear();
    appendText(text);
}

void Reader::appendChar(char16_t c)
{
    switch (top().dest) {
    case Dest::Text:
        // Pending bytes go first so that they stay in front of this character.
        flushBytes();
        appendText(QString(QChar(c)));
        break;
    case Dest::FontTable:
        // Font names are kept as bytes until the entry ends; a \u character is rare there.
        break;
    case Dest::FieldInstruction:
        if (m_fieldInstruction.size() < maxFieldInstruction)
            m_fieldInstruction.append(QChar(c));
        break;
    default:
        break;
    }
}

const QTextCharFormat &Reader::currentCharFormat()
{
    const CharState &s = top().chr;
    // The format is rebuilt only when invalidated or when the group's CharState differs from the
    // cached one. m_formatChanged is raised only when the rebuilt QTextCharFormat differs as well,
    // so two states giving the same format keep extending one run. The returned reference stays
    // valid until the next call.
    if (!m_formatValid || !(s == m_formatState)) {
        QTextCharFormat f = charFormat(s);
        m_formatValid = true;
        m_formatState = s;
        if (f != m_format) {
            m_format = f;
            m_formatChanged = true;
        }
    }
    return m_format;
}

void Reader::appendText(const QString &text)
{
    // Hidden text (\v) is dropped, not stored as hidden.
    if (top().chr.hidden || text.isEmpty())
        return;
    currentCharFormat();
    // A new run starts only with the paragraph's first text or after a format change; if the new
    // format still equals the last run's, the text joins that run.
    if (m_para.runs.empty() || m_formatChanged) {
        if (!m_para.runs.empty() && m_para.runs.back().format == m_format)
            m_para.runs.back().text.append(text);
        else
            m_para.runs.push_back(Run{text, m_format});
        m_formatChanged = false;
    } else {
        m_para.runs.back().text.append(text);
    }
}

bool Reader::spendBreak()
{
    // Example with one break left: the first \par spends it and ends the paragraph. The second
    // warns, sets -1 and writes a line separator, and later ones only write separators. \par,
    // \sect, \cell, \nestcell, \row and backslash line breaks share this budget.
    if (m_breakBudget > 0) {
        --m_breakBudget;
        return true;
    }
    if (m_breakBudget-- == 0)
        warn(QStringLiteral("too many paragraphs: the rest is kept as lines"));
    m_breakBudget = -1;
    appendChar(QChar::LineSeparator);
    return false;
}

void Reader::endParagraph(bool inCell)
{
    flushBytes();
    // The block format is cached like the character format and rebuilt only when the paragraph
    // state changes, which saves work across long stretches of like paragraphs.
    if (!m_blockFormatValid || !(top().para == m_blockState)) {
        m_blockState = top().para;
        m_blockFormat = blockFormat(m_blockState);
        m_blockFormatValid = true;
    }
    m_para.format = m_blockFormat;
    // The paragraph mark takes the character format in force at the break.
    m_para.markFormat = currentCharFormat();
    if (inCell)
        m_writer.addCellParagraph(std::move(m_para));
    else
        m_writer.addParagraph(std::move(m_para));
    // m_para is reset explicitly, since a moved-from object has no promised contents.
    m_para = Paragraph();
}

QTextCharFormat Reader::charFormat(const CharState &s) const
{
    QTextCharFormat f;
    // A font index that is not in the table sets no family, leaving Qt's default.
    const auto font = m_fonts.constFind(s.font >= 0 ? s.font : m_defaultFont);
    if (font != m_fonts.constEnd()) {
        f.setFontFamilies({font->name});
        if (font->hint != 0)
            f.setFontStyleHint(QFont::StyleHint(font->hint));
    }
    // halfPoints 24 gives 12 pt. Other properties are set only when they differ from plain text,
    // so unformatted runs compare equal.
    f.setFontPointSize(s.halfPoints / 2.0);
    if (s.bold)
        f.setFontWeight(QFont::Bold);
    if (s.italic)
        f.setFontItalic(true);
    if (s.underline != QTextCharFormat::NoUnderline)
        f.setUnderlineStyle(QTextCharFormat::UnderlineStyle(s.underline));
    if (s.strike)
        f.setFontStrikeOut(true);
    if (s.caps != 0)
        f.setFontCapitalization(QFont::Capitalization(s.caps));
    if (s.verticalPosition != 0)
        f.setVerticalAlignment(QTextCharFormat::VerticalAlignment(s.verticalPosition));
    if (const QColor fg = color(s.foreground); fg.isValid())
        f.setForeground(fg);
    if (const QColor bg = color(s.background); bg.isValid())
        f.setBackground(bg);
    // A non-empty link from a field result makes the run an anchor.
    if (!s.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(s.href);
    }
    return f;
}

QTextBlockFormat Reader::blockFormat(const ParaState &p) const
{
    QTextBlockFormat f;
    static const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter,
                                               Qt::AlignJustify};
    // alignment indexes this table (0 left, 1 right, 2 centre, 3 justify); handleWord sets only
    // these values.
    f.setAlignment(alignments[p.alignment]);
    // Negative left and right indents and negative spacing are ignored. Only the first-line indent
    // may be negative, which gives a hanging indent.
    if (p.leftIndent > 0)
        f.setLeftMargin(twipsToPixels(p.leftIndent));
    if (p.rightIndent > 0)
        f.setRightMargin(twipsToPixels(p.rightIndent));
    if (p.firstIndent != 0)
        f.setTextIndent(twipsToPixels(p.firstIndent));
    if (p.spaceBefore > 0)
        f.setTopMargin(twipsToPixels(p.spaceBefore));
    if (p.spaceAfter > 0)
        f.setBottomMargin(twipsToPixels(p.spaceAfter));
    // Zero and 1000 leave Qt's line height. With \slmult, 240 twips is one line, so \sl360\slmult1
    // gives 150%. A positive value alone is a minimum: \sl360 gives 24 pixels. A negative value is
    // an exact height from its magnitude: \sl-300 gives 20 pixels, with or without \slmult.
    if (p.lineSpacing != 0 && p.lineSpacing != 1000) {
        if (p.lineMultiple && p.lineSpacing > 0)
            f.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.lineSpacing > 0)
            f.setLineHeight(twipsToPixels(p.lineSpacing), QTextBlockFormat::MinimumHeight);
        else
            f.setLineHeight(twipsToPixels(-p.lineSpacing), QTextBlockFormat::FixedHeight);
    }
    if (!p.tabs.isEmpty())
        f.setTabPositions(p.tabs);
    return f;
}

} // namespace rtf
