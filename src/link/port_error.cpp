#include "link/port_error.h"

#include <QStringList>

#include <cstring>

QString PortErrorMessage(PortErrorCode code)
{
    static const QStringList messages = {
        QStringLiteral("Не могу открыть COM порт"),
        QStringLiteral("Проблемы при выполнении функции WriteFile"),
        QStringLiteral("Проблемы при выполнении функции ReadFile"),
        QStringLiteral("Неверный Async параметр"),
        QStringLiteral("Проблемы при выполнении функции PurgeComm"),
        QStringLiteral("Немогу получить async режим"),
        QStringLiteral("Проблемы при выполнении функции SetCommState"),
        QStringLiteral("Проблемы с SetCommTimeouts"),
        QStringLiteral("Проблемы при выполнении функции SetupComm"),
        QStringLiteral("Проблемы при выполнении функции ClearCommError"),
        QStringLiteral("Проблемы при выполнении функции GetCommModemStatus"),
        QStringLiteral("Проблемы при выполнении функции EscapeCommFunction"),
        QStringLiteral("Проблемы при выполнении функции TransmitCommChar"),
        QStringLiteral("Невозможно установить свойства порта в открытом состоянии"),
        QStringLiteral("Проблемы при выполнении функции EnumPorts"),
        QStringLiteral("Сбой при сохранении установок"),
        QStringLiteral("Сбой при загрузке установок"),
        QStringLiteral("Link (un)registration failed"),
        QStringLiteral("Нельзя изменять состояние светового индикатора если назначен ComPort"),
        QStringLiteral("Нельзя ждать события если его поток уже создан"),
        QStringLiteral("Проблемы при выполнении процедуры WaitForEvent"),
        QStringLiteral("Компонент присоеденен к OnRxBuf событию"),
        QStringLiteral("Ошибка реестра"),
    };
    return messages.value(int(code) - 1);
}

namespace {
QString SystemErrorSuffix(int systemError, const QString& detail)
{
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(" (win error code: %1").arg(systemError);
    return suffix + (detail.isEmpty() ? QString() : QStringLiteral(", ") + detail) + QLatin1Char(')');
#else
    QString reason = QString::fromLocal8Bit(std::strerror(systemError));
    if (!detail.isEmpty())
        reason += QStringLiteral(": ") + detail;
    return QStringLiteral(" (error code %1: %2)").arg(systemError).arg(reason);
#endif
}
} // namespace

PortError::PortError(PortErrorCode code, int systemError, const QString& detail)
    : m_code(code)
    , m_systemError(systemError)
    , m_text(PortErrorMessage(code) + SystemErrorSuffix(systemError, detail))
    , m_what(m_text.toStdString())
{
}
