#include "ui/common/desktop_open.h"

#include "base/message_format.h"
#include "base/own_messages.h"
#include "ui/common/message_dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <utility>

namespace {
DesktopService*& Installed()
{
    static DesktopService* service = nullptr;
    return service;
}
} // namespace

SystemDesktopService::SystemDesktopService(QString opener)
    : m_opener(std::move(opener))
{
}

bool SystemDesktopService::OpenLocalPath(const QString& path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt's own open counts the opener started as the page opened; the opener
    // then reports a browser that fails to start only in its exit status.
    // So it is run here and watched: a failure names the path when it ends.
    // It may run as long as the browser it started (a browser started fresh
    // keeps it waiting), so the window does not wait for it.
    auto* opener = new QProcess;
    opener->setProgram(m_opener);
    opener->setArguments({path});
    // Nothing ties the browser to this program: no pipes it could write
    // into after the program ended.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener, [opener, path](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0)
            ReportNotOpened(path);
        opener->deleteLater();
    });
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
        return false;
    }
    // An opener still running when the program ends is left running (never
    // deleted, so never killed): it may be the browser's parent.
    return true;
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

void ReportNotOpened(const QString& path)
{
    ShowWarning(FormatMessage(OwnMessage(734), QDir::toNativeSeparators(path)));
}

DesktopService& Desktop()
{
    static SystemDesktopService system;
    return Installed() ? *Installed() : system;
}

void SetDesktopService(DesktopService* service)
{
    Installed() = service;
}

bool OpenOnDesktop(const QString& path)
{
    if (Desktop().OpenLocalPath(path))
        return true;
    ReportNotOpened(path);
    return false;
}

ScriptedDesktopService::ScriptedDesktopService()
    : m_previous(Installed())
{
    SetDesktopService(this);
}

ScriptedDesktopService::~ScriptedDesktopService()
{
    SetDesktopService(m_previous);
}

bool ScriptedDesktopService::OpenLocalPath(const QString& path)
{
    m_requests.append(path);
    return m_answers.isEmpty() ? true : m_answers.takeFirst();
}
