#include "link/rate_follow.h"

#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/port.h"

QString FollowLineRate(Port& port, int baud)
{
    PortSettings settings = port.Settings();
    if (settings.BaudRate == baud)
        return {};
    settings.BaudRate = baud;
    if (const QString refused = port.TrySetSettings(settings); !refused.isEmpty())
        return refused;
    if (!port.AppliesLineSettings())
        return FormatMessage(OwnMessage(870), QString::number(baud), settings.Port);
    return {};
}
