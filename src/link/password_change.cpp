/*
 * Settles the run's write password after parameter 500 took a new one, probing numbers above 9999
 * with modulo 65536 to find whether the controller kept 16 bits.
 */
#include "link/password_change.h"

#include "link/commands.h"

ExchangeResult SettleNewWritePassword(DeviceCommands& commands, int address, const QString& oldPassword,
                                      const QString& newPassword)
{
    // A copy: the caller may pass the run's own password, which changes next.
    const QString old = oldPassword;
    commands.EnterWritePassword(newPassword);
    const qint64 number = newPassword.toLongLong();
    if (number <= 9999)
        return Results::Ok;
    const QString probe = QString::number(number % 65536);
    // A refused probe means the new password holds.
    if (commands.WriteParam(address, 500, old, probe, false, false) != Results::Ok)
        return Results::Ok;
    commands.EnterWritePassword(old);
    return Results::ValueRejected;
}
