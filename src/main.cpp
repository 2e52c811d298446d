#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelarix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pelarix"));
    return 0;
}
