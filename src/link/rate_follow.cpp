/*
 * Keeps the port at the controller's line rate after a write of code 42. FollowWrittenRate filters
 * the write by code, address and result, and maps the written option index to a baud rate;
 * FollowLineRate then applies that rate to the port's settings.
 */
#include "link/rate_follow.h"

#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/port.h"

#include <iterator>

int Code42Rate(int optionIndex)
{
    static constexpr int rates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    // A negative index or one past the list gives 0, which FollowWrittenRate treats as nothing to
    // follow; e.g. 3 gives 9600 and 9 gives 0.
    return optionIndex >= 0 && optionIndex < int(std::size(rates)) ? rates[optionIndex] : 0;
}

bool Code42MayHaveSwitched(ExchangeResult result)
{
    return result == Results::Ok || (result >= Results::NoReply && result <= Results::BadCheck);
}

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

QString FollowWrittenRate(Port& port, int address, int code, const QString& wire, ExchangeResult result)
{
    if (code != LineRateCode || address != 0 || !Code42MayHaveSwitched(result))
        return {};
    bool number = false;
    const int option = wire.trimmed().toInt(&number);
    const int baud = number ? Code42Rate(option) : 0;
    return baud > 0 ? FollowLineRate(port, baud) : QString();
}
