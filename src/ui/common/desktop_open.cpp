#include "ui/common/desktop_open.h"

#include "base/message_format.h"
#include "base/own_messages.h"
#include "ui/common/message_dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace {
DesktopService*& Installed()
{
    static DesktopService* service = nullptr;
    return service;
}
} // namespace

bool SystemDesktopService::OpenLocalPath(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
    ShowWarning(FormatMessage(OwnMessage(734), QDir::toNativeSeparators(path)));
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
