#include "infotext.h"

#include "textcodec.h"

QStringList InfoText::splitLines(const QByteArray &data)
{
    const QString text = textcodec::decode(data);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

InfoText InfoText::parse(const QByteArray &data)
{
    const QStringList lines = splitLines(data);
    const auto line = [&lines](int number) { return number <= lines.size() ? lines.at(number - 1) : QString(); };
    InfoText t;
    t.caption = line(1);
    for (int i = 2; i <= 6; ++i)
        t.title.append(line(i));
    for (int i = 8; i <= 22; ++i)
        t.info.append(line(i));
    QString description;
    for (int i = 24; i <= lines.size(); ++i) {
        description += lines.at(i - 1);
        description += QLatin1Char('\n');
    }
    t.description = description;
    return t;
}

QString InfoText::summary(const QByteArray &data)
{
    const QStringList lines = splitLines(data);
    QString joined;
    for (int i = 18; i <= lines.size(); ++i)
        joined += lines.at(i - 1);
    return joined;
}
