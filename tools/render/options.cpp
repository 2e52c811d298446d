/*
 * Turns the argument list into Options, failing with a message at the first bad value instead of
 * returning errors. parse walks the arguments once: a word starting with "--" is an option whose
 * value, if it takes one, is the next argument, and every other word is a layer. Layers, sizes,
 * extents, cases and counts each have a parser that checks form and range. After the walk, parse
 * checks what the chosen mode requires and fills in the repeat and warm-up defaults.
 */
#include "options.h"

#include "output.h"

#include <cmath>

namespace render {

namespace {

LayerArg parseLayer(const QString &arg)
{
    // The symbol starts at ":#", so Windows drive letters in the path stay intact.
    LayerArg layer;
    // Example: "roads.shp:#ff0000:3:NAME" splits after the ':' into "#ff0000", "3" and "NAME",
    // giving path "roads.shp", that colour, size 3 and label field NAME.
    const qsizetype at = arg.indexOf(QLatin1String(":#"));
    layer.path = at < 0 ? arg : arg.left(at);
    if (at >= 0) {
        const QStringList parts = arg.mid(at + 1).split(QLatin1Char(':'));
        layer.color = QColor(parts[0]);
        // parts[0] keeps its '#', so the length of 7 admits only the #rrggbb form, not the other
        // spellings QColor would accept.
        if (!layer.color.isValid() || parts[0].size() != 7)
            fail(QStringLiteral("bad colour in layer '%1'").arg(arg));
        if (parts.size() > 1) {
            bool ok = false;
            layer.size = parts[1].toInt(&ok);
            if (!ok || layer.size < 1 || layer.size > 100)
                fail(QStringLiteral("bad size in layer '%1'").arg(arg));
        }
        // The label field is joined again, so a field name that contains ':' survives the split.
        if (parts.size() > 2)
            layer.labelField = parts.mid(2).join(QLatin1Char(':'));
    }
    if (layer.path.isEmpty())
        fail(QStringLiteral("empty layer path"));
    return layer;
}

// Per side, in pixels: a 20000 x 20000 image is 1.6 GB already.
constexpr int kMaxSide = 20000;

QSize parseSize(const QString &text, const char *what)
{
    const QStringList wh = text.split(QLatin1Char('x'));
    bool okW = false, okH = false;
    qlonglong w = 0, h = 0;
    if (wh.size() == 2) {
        // Reading 64-bit values lets a side such as 99999999999 fail the size check below instead
        // of being cut to int; the cast at the end is in range once both sides are at most
        // kMaxSide.
        w = wh[0].toLongLong(&okW);
        h = wh[1].toLongLong(&okH);
    }
    if (!okW || !okH || w < 1 || h < 1)
        fail(QStringLiteral("bad %1 '%2', expected WIDTHxHEIGHT in whole pixels")
                 .arg(QLatin1String(what), text));
    if (w > kMaxSide || h > kMaxSide)
        fail(QStringLiteral("%1 '%2' too large: each side at most %3 pixels")
                 .arg(QLatin1String(what), text)
                 .arg(kMaxSide));
    return QSize(int(w), int(h));
}

// Why an extent cannot be used, or nothing when it can.
std::optional<QString> extentProblem(const MapRect &r)
{
    // left + width and top - height are tested as well, because two finite values can add up to
    // infinity, e.g. 1e308 + 1e308.
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.width) ||
        !std::isfinite(r.height) || !std::isfinite(r.left + r.width) || !std::isfinite(r.top - r.height))
        return QStringLiteral("values must be finite numbers (not inf or nan)");
    if (!r.isValid())
        return QStringLiteral("width and height must be greater than 0");
    return std::nullopt;
}

// Four numbers, or nothing; `problem` says what else is wrong with them.
std::optional<MapRect> parseRect(const QString &text, std::optional<QString> *problem = nullptr)
{
    const QStringList v = text.split(QLatin1Char(','));
    MapRect r;
    bool ok[4] = {};
    if (v.size() == 4) {
        r.left = v[0].toDouble(&ok[0]);
        r.top = v[1].toDouble(&ok[1]);
        r.width = v[2].toDouble(&ok[2]);
        r.height = v[3].toDouble(&ok[3]);
    }
    // Returns nothing only when the text is not four numbers; four numbers that are unusable are
    // still returned, with the reason in problem.
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        return std::nullopt;
    if (problem)
        *problem = extentProblem(r);
    return r;
}

Case parseCase(const QString &arg)
{
    // Because of the split on ':' an extent holds no ':'. For example, "half:1280x720:part=0.5"
    // gives label "half", size 1280x720 and a Part case at half the full width and height, while
    // "box=1000,500" gives a 1000 by 500 box and "l,t,w,h" gives a fixed rectangle.
    const QStringList parts = arg.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0].isEmpty())
        fail(QStringLiteral("bad --case '%1', expected LABEL:WxH:EXTENT").arg(arg));
    Case c;
    c.label = parts[0];
    c.size = parseSize(parts[1], "--case size");
    const QString &e = parts[2];
    bool ok = true, ok2 = true;
    // ok stays true for "full", which needs no numbers.
    if (e == QLatin1String("full")) {
        c.kind = Case::Kind::Full;
    } else if (e.startsWith(QLatin1String("part="))) {
        c.kind = Case::Kind::Part;
        c.a = e.mid(5).toDouble(&ok);
        ok = ok && c.a > 0 && std::isfinite(c.a);
    } else if (e.startsWith(QLatin1String("box="))) {
        c.kind = Case::Kind::Box;
        const QStringList wh = e.mid(4).split(QLatin1Char(','));
        ok = wh.size() == 2;
        if (ok) {
            c.a = wh[0].toDouble(&ok);
            c.b = wh[1].toDouble(&ok2);
            ok = ok && ok2 && c.a > 0 && c.b > 0 && std::isfinite(c.a) && std::isfinite(c.b);
        }
    } else if (std::optional<QString> problem; const std::optional<MapRect> r = parseRect(e, &problem)) {
        if (problem)
            fail(QStringLiteral("bad extent in --case '%1': %2").arg(arg, *problem));
        c.kind = Case::Kind::Rect;
        c.rect = *r;
    } else {
        ok = false;
    }
    if (!ok)
        fail(QStringLiteral("bad extent in --case '%1'").arg(arg));
    return c;
}

int parseCount(const QString &text, const QString &option, int minimum)
{
    bool ok = false;
    // toInt also fails on values outside the range of int, which end here with the same message.
    const int n = text.toInt(&ok);
    if (!ok || n < minimum)
        fail(QStringLiteral("bad %1").arg(option));
    return n;
}

} // namespace

Options parse(const QStringList &args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // value consumes the next argument by advancing i, so an option's value is never read as
        // an option or a layer; a missing value ends the program.
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                fail(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        if (a == QLatin1String("--size")) {
            o.size = parseSize(value(), "--size");
        } else if (a == QLatin1String("--extent")) {
            const QString text = value();
            std::optional<QString> problem;
            o.extent = parseRect(text, &problem);
            if (!o.extent)
                fail(QStringLiteral("bad --extent '%1', expected left,top,width,height").arg(text));
            if (problem)
                fail(QStringLiteral("bad --extent '%1': %2").arg(text, *problem));
        } else if (a == QLatin1String("--repeat")) {
            o.repeat = parseCount(value(), a, 1);
        } else if (a == QLatin1String("--warmup")) {
            o.warmup = parseCount(value(), a, 0);
        } else if (a == QLatin1String("--dpr")) {
            bool ok = false;
            o.dpr = value().toDouble(&ok);
            if (!ok || o.dpr <= 0 || o.dpr > 8)
                fail(QStringLiteral("bad --dpr"));
        } else if (a == QLatin1String("--out")) {
            o.out = value();
        } else if (a == QLatin1String("--out-dir")) {
            o.outDir = value();
        } else if (a == QLatin1String("--case")) {
            o.cases.push_back(parseCase(value()));
        } else if (a == QLatin1String("--first")) {
            o.first = parseCase(value());
        } else if (a == QLatin1String("--tag")) {
            o.tag = value();
        } else if (a == QLatin1String("--set")) {
            o.set = value();
        } else if (a == QLatin1String("--full-extent-of")) {
            o.fullExtentOf = value();
        } else if (a == QLatin1String("--hide")) {
            o.hidden << value();
        } else if (a == QLatin1String("--label-font")) {
            o.labels.family = value();
        } else if (a == QLatin1String("--label-size")) {
            o.labels.pixelSize = parseCount(value(), a, 1);
        } else if (a == QLatin1String("--label-priority")) {
            o.labelPriority = value();
        } else if (a == QLatin1String("--own")) {
            o.ownEpsg = parseCount(value(), a, 1);
        } else if (a == QLatin1String("--layer-times")) {
            o.layerTimes = true;
        } else if (a == QLatin1String("--no-halo")) {
            o.labels.halo = false;
        } else if (a.startsWith(QLatin1String("--"))) {
            fail(QStringLiteral("unknown option %1").arg(a));
        } else {
            // Layers keep their command-line order, and openLayers adds them to the map in that
            // order.
            o.layers.push_back(parseLayer(a));
        }
    }
    // Without --case the single render needs both a size and an output file; with cases, each case
    // carries its own size.
    if (o.cases.empty() && o.size.isEmpty())
        fail(QStringLiteral("--size or --case is required"));
    if (o.cases.empty() && o.out.isEmpty())
        fail(QStringLiteral("--out is required"));
    if (o.layers.empty())
        fail(QStringLiteral("no layers given"));
    // --repeat rejects values below 1 and --warmup values below 0, so 0 and -1 can only mean
    // "unset". For example, cases with neither flag get 15 timed renders and 1 warm-up each, while
    // a single render gets 1 and 0.
    if (o.repeat == 0)
        o.repeat = o.cases.empty() ? 1 : 15;
    if (o.warmup < 0)
        o.warmup = o.repeat > 1 ? 1 : 0;
    return o;
}

} // namespace render
