#include "app/main_window.h"
#include "app/start_options.h"
#include "base/data_folder.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QTextStream>

#include <cstdio>

namespace {
// --help and --version answer before the window system starts, so they also
// work where no display can be opened.
bool AnswerWithoutWindow(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartOptions options = ParseStartOptions(arguments, QString());
    if (options.Help)
        std::fputs(qPrintable(StartOptionsHelp()), stdout);
    else if (options.Version)
        std::printf("nm40 %s\n", NM40_VERSION);
    return options.Help || options.Version;
}
} // namespace

int main(int argc, char* argv[])
{
    if (AnswerWithoutWindow(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zarod"));
    QApplication::setApplicationName(QStringLiteral("NM-40"));
    QApplication::setApplicationVersion(QStringLiteral(NM40_VERSION));
    // The desktop entry and its icon, where the program is installed.
    QGuiApplication::setDesktopFileName(QStringLiteral("nm40"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("nm40")));
    // The application object has taken Qt's own options out of the list.
    QString error;
    StartOptions options = ParseStartOptions(QApplication::arguments(), QApplication::applicationDirPath(), &error);
    if (!error.isEmpty()) {
        QTextStream(stderr) << "nm40: " << error << "\nTry 'nm40 --help' for more information.\n";
        return 64;
    }
    if (!options.DataDirGiven)
        options.DataDir = DefaultDataFolder(options.ProgramDir);
    TForm1 window(options);
    window.show();
    // For the benchmark of the start: end once the window is shown.
    if (qEnvironmentVariableIsSet("NM40_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
