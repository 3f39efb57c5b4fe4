#include "link/port_error.h"

#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/network_address.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The system's macro would rename this program's own FormatMessage.
#undef FormatMessage
#else
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

QString PortErrorMessage(PortErrorCode code)
{
    switch (code) {
    case PortErrorCode::Open: return OwnMessage(750);
    case PortErrorCode::WriteFile: return OwnMessage(751);
    case PortErrorCode::ReadFile: return OwnMessage(752);
    case PortErrorCode::PurgeComm: return OwnMessage(753);
    case PortErrorCode::SetCommState: return OwnMessage(754);
    default: break;
    }
    // The component's other failures have no cause in this program's
    // drivers: the general text and the system's reason tell them.
    return OwnMessage(755);
}

namespace {
QString SystemErrorSuffix(int systemError, const QString& detail)
{
#ifdef Q_OS_WIN
    QString reason = WinErrorReason(unsigned(systemError));
    if (!detail.isEmpty())
        reason += (reason.isEmpty() ? QString() : QStringLiteral(": ")) + detail;
    if (reason.isEmpty())
        return QStringLiteral(" (win error code: %1)").arg(systemError);
    return QStringLiteral(" (win error code: %1: %2)").arg(systemError).arg(reason);
#else
    QString reason = QString::fromLocal8Bit(std::strerror(systemError));
    if (!detail.isEmpty())
        reason += QStringLiteral(": ") + detail;
    return QStringLiteral(" (error code %1: %2)").arg(systemError).arg(reason);
#endif
}

#ifndef Q_OS_WIN
// The login name of the user running the program, for a command to copy.
QString CurrentUser()
{
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_name)
        return QString::fromLocal8Bit(user->pw_name);
    const QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? QStringLiteral("$USER") : name;
}

bool AccessRefused(int systemError)
{
    return systemError == EACCES || systemError == EPERM;
}
#endif
} // namespace

#ifdef Q_OS_WIN
QString WinErrorReason(unsigned long code)
{
    wchar_t* text = nullptr;
    // Language 0: the user's language, else the system's.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString reason = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    ::LocalFree(text);
    // The system's sentence ends in a full stop; the message goes on after it.
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}
#endif

QString DeviceGoneMessage(const QString& device)
{
    // A line behind a device server has no adapter to plug in again.
    if (IsNetworkPortName(device))
        return FormatMessage(OwnMessage(703), device);
    return FormatMessage(OwnMessage(758), device);
}

DeviceAccess DeviceAccessOf(const QString& device)
{
    DeviceAccess access;
#ifndef Q_OS_WIN
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return access;
    access.Known = true;
    access.Mode = unsigned(st.st_mode & 07777);
    if (const passwd* owner = ::getpwuid(st.st_uid))
        access.Owner = QString::fromLocal8Bit(owner->pw_name);
    else
        access.Owner = QString::number(st.st_uid);
    if (const group* grp = ::getgrgid(st.st_gid))
        access.Group = QString::fromLocal8Bit(grp->gr_name);
    else
        access.Group = QString::number(st.st_gid);
    // The groups of this login session: a user added to the group since
    // logging in is not in it yet.
    access.InGroup = ::getegid() == st.st_gid;
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            access.InGroup = access.InGroup || groups[size_t(i)] == st.st_gid;
    }
#else
    Q_UNUSED(device);
#endif
    return access;
}

QString AccessAdvice(const QString& device, const DeviceAccess& access, const QString& user)
{
    // Joining the group helps when the group may read and write the device
    // and this session is not in it yet.
    const bool groupGives = (access.Mode & 060) == 060;
    if (access.Known && !access.Group.isEmpty() && !access.InGroup && groupGives)
        return FormatMessage(OwnMessage(756), device, access.Group, access.Group, user);
    const QString unknown = QStringLiteral("?");
    const QString mode = access.Known ? QStringLiteral("0%1").arg(access.Mode, 3, 8, QLatin1Char('0')) : unknown;
    return FormatMessage(OwnMessage(757), device, access.Known ? access.Owner : unknown,
                         access.Known ? access.Group : unknown, mode);
}

PortError::PortError(PortErrorCode code, int systemError, const QString& detail)
    : PortError(code, systemError, detail, QString())
{
}

PortError PortError::ForDevice(PortErrorCode code, int systemError, const QString& device)
{
    return PortError(code, systemError, QString(), device);
}

PortError PortError::Unresolved(const QString& host, const QString& reason)
{
    return PortError(PortErrorCode::Open, FormatMessage(OwnMessage(704), host, reason));
}

PortError::PortError(PortErrorCode code, const QString& text)
    : m_code(code)
    , m_systemError(0)
    , m_text(text)
    , m_what(text.toStdString())
{
}

PortError::PortError(PortErrorCode code, int systemError, const QString& detail, const QString& device)
    : m_code(code)
    , m_systemError(systemError)
{
    if (code == PortErrorCode::DeviceGone && !device.isEmpty()) {
        m_text = DeviceGoneMessage(device) + SystemErrorSuffix(systemError, detail);
    } else {
        m_text = PortErrorMessage(code) + SystemErrorSuffix(systemError, detail);
#ifndef Q_OS_WIN
        if (code == PortErrorCode::Open && AccessRefused(systemError) && !device.isEmpty())
            m_text += QLatin1Char(' ') + AccessAdvice(device, DeviceAccessOf(device), CurrentUser());
#endif
    }
    m_what = m_text.toStdString();
}
