#include "app/main_window.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zarod"));
    QApplication::setApplicationName(QStringLiteral("NM-40"));
    QString error;
    const StartOptions options = ParseStartOptions(QApplication::arguments(), QApplication::applicationDirPath(), &error);
    if (!error.isEmpty()) {
        QTextStream(stderr) << error << '\n';
        return 2;
    }
    TForm1 window(options);
    window.show();
    return app.exec();
}
