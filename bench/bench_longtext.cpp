// Benchmarks of texts that used to freeze the program: an info text whose description is one
// line of a megabyte without a space, a zero-filled file (the usual damage after a crash) and
// the book contents' text view of a long file. Each is read and laid out in the widget that
// shows it.
//
//   QT_QPA_PLATFORM=offscreen build/pelarix-bench --benchmark_filter='LongText'

#include "infotext.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

QByteArray header()
{
    QByteArray out = "Abb. CD.4.4.2 Probe\r\n";
    for (int i = 2; i <= 23; ++i)
        out += "Zeile " + QByteArray::number(i) + "\r\n";
    return out;
}

// The file as read: at most a megabyte.
QByteArray file(int kind)
{
    switch (kind) {
    case 0: // one line without a space
        return header() + QByteArray((1 << 20) - header().size(), 'x');
    case 1: // zeros
        return QByteArray(1 << 20, '\0');
    default: // lines of 98 characters that the book's view joins into one
        return header() + (QByteArray(98, 'x') + "\r\n").repeated(((1 << 20) - header().size()) / 100);
    }
}

// The map window's description: parsed and laid out in a text box of the page's size.
void BM_LongTextDescription(benchmark::State &state)
{
    const QByteArray data = file(int(state.range(0)));
    for (auto _ : state) {
        QTextEdit edit;
        edit.resize(200, 300);
        const InfoText text = InfoText::parse(data);
        edit.setPlainText(text.description);
        edit.show();
        benchmark::DoNotOptimize(edit.document()->documentLayout()->documentSize());
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_LongTextDescription)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The book contents' text view: lines from 18 on, joined, in the scrolling box.
void BM_LongTextSummary(benchmark::State &state)
{
    const QByteArray data = file(int(state.range(0)));
    for (auto _ : state) {
        QPlainTextEdit view;
        view.resize(640, 480);
        view.setPlainText(InfoText::summary(data));
        view.show();
        benchmark::DoNotOptimize(view.document()->documentLayout()->documentSize());
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_LongTextSummary)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
