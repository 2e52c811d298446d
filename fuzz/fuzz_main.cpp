// The libFuzzer entry of one reader; fuzz/CMakeLists.txt builds it once per reader with
// PELARIX_FUZZ_TARGET set to the reader's name in fuzz/readers.h.
#include "readers.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef PELARIX_FUZZ_TARGET
#error "PELARIX_FUZZ_TARGET must name a reader"
#endif

namespace {
fuzzreaders::Run g_run = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Fonts and widgets need a platform plugin, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Expected warnings of damaged files (Qt's and ours) would flood the fuzzer's log.
    if (qEnvironmentVariableIsEmpty("PELARIX_FUZZ_VERBOSE"))
        qputenv("QT_LOGGING_RULES", "*=false");
    // Created once and kept: the RTF importer needs a QGuiApplication, the map control a QApplication.
    // It gets an argument list of its own: Qt would take out arguments it knows, and libFuzzer
    // reads its flags from argv after this returns.
    static int qtArgc = 1;
    static char name[] = "pelarix-fuzz";
    static char *qtArgv[] = {name, nullptr};
    static QApplication *app = new QApplication(qtArgc, qtArgv);
    (void)app;
    (void)argc;
    (void)argv;
    g_run = fuzzreaders::find(QStringLiteral(PELARIX_FUZZ_TARGET));
    if (!g_run) {
        std::fprintf(stderr, "unknown reader %s\n", PELARIX_FUZZ_TARGET);
        std::abort();
    }
    (void)fuzzreaders::scratchDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString wrong = g_run(input);
    if (!wrong.isEmpty()) {
        std::fprintf(stderr, "%s: insane result: %s\n", PELARIX_FUZZ_TARGET, qPrintable(wrong));
        std::abort();
    }
    return 0;
}
