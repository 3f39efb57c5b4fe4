/*
 * Console helpers for the command line, with one body per platform: set up the standard streams,
 * read a line with echo off, and open a file for appending. ReadUnseenLine turns echo off only
 * when standard input is a terminal or console, reads through the shared ReadLine, then puts the
 * saved mode back. On POSIX, OpenOwnFileForAppend creates the file readable and writable by its
 * owner only. On Windows, the file takes the access of the folder it is created in.
 */
#include "cli/cli_console.h"

#include <QFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {
QString ReadLine()
{
    // fgets stops after 255 bytes, so a longer line is cut and the rest stays in stdin for the
    // next read. trimmed() removes the newline that fgets keeps. End of input gives an empty
    // string.
    char line[256] = {};
    if (!std::fgets(line, sizeof line, stdin))
        return {};
    return QString::fromLocal8Bit(line).trimmed();
}
} // namespace

#ifdef Q_OS_WIN

void PrepareStandardStreams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The texts are written in the process's code page (UTF-8 by the
    // program's manifest); the console shows them in the same.
    SetConsoleOutputCP(GetACP());
}

QString ReadUnseenLine()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(input, &mode) != 0;
    // Only a real console has a mode to change; piped input is read as it comes. A newline goes to
    // stderr afterwards because the user's Enter was not echoed.
    if (console)
        SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
    const QString line = ReadLine();
    if (console) {
        SetConsoleMode(input, mode);
        std::fputs("\n", stderr);
    }
    return line;
}

std::FILE* OpenOwnFileForAppend(const QString& path)
{
    // The file's folder decides who reads it (the user's own profile).
    return _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"ab");
}

#else

void PrepareStandardStreams()
{
}

QString ReadUnseenLine()
{
    termios saved {};
    // tcgetattr is only tried on a terminal. Its saved settings are put back after the read, so
    // echo returns even when the line is empty.
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const QString line = ReadLine();
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    return line;
}

std::FILE* OpenOwnFileForAppend(const QString& path)
{
    // The 0600 mode applies only when the file is created; an existing file keeps its permissions.
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int handle = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        return nullptr;
    std::FILE* file = ::fdopen(handle, "ab");
    if (!file) {
        // close may change errno, so fdopen's error is restored for the caller after the
        // descriptor is released.
        const int error = errno;
        ::close(handle);
        errno = error;
    }
    return file;
}

#endif
