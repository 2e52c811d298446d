// pelarix-rtf FILE [--text]: runs the RTF importer on a file and prints the document as HTML, or
// as plain text with --text. For checking how a table or text file will look.
#include "rtfimporter.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char *argv[])
{
    QString path;
    bool text = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--text")) {
            text = true;
        } else if (path.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            path = a;
        } else {
            path.clear();
            break;
        }
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: pelarix-rtf FILE [--text]\n");
        return 2;
    }
    // Fonts need a platform plugin, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Headless runs have no runtime folder; Qt's note about it would break one-line output.
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.startsWith(QLatin1String("QStandardPaths:")))
                previous(type, context, message);
        });
    QGuiApplication app(argc, argv);

    // The importer refuses what is no regular file (a FIFO, a folder, a device) and says why.
    QTextDocument doc;
    const rtf::ImportResult result = rtf::importRtfFile(path, &doc);
    if (!result.ok && doc.isEmpty()) {
        std::fprintf(stderr, "pelarix-rtf: %s\n", qPrintable(result.error));
        return 1;
    }
    const QByteArray out = (text ? doc.toPlainText() : doc.toHtml()).toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fputc('\n', stdout);
    if (!result.ok)
        std::fprintf(stderr, "pelarix-rtf: %s\n", qPrintable(result.error));
    if (result.cut)
        std::fprintf(stderr, "pelarix-rtf: %s: only the first %lld MB read\n", qPrintable(path),
                     static_cast<long long>(rtf::kMaxFileBytes >> 20));
    if (result.warnings > 0)
        std::fprintf(stderr, "pelarix-rtf: %s: %d warning(s), first: %s\n", qPrintable(path), result.warnings,
                     qPrintable(result.firstWarning));
    return result.ok ? 0 : 1;
}
