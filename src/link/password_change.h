#pragma once
// A new write password written to the controller (parameter 500), as the
// parameters page commits it.
#include "link/frame.h"

#include <QString>

class DeviceCommands;

// Call after parameter 500 was written with newPassword (its wire text);
// oldPassword is the write password the write went out with. The run's
// write password becomes the new one. Some controllers keep only 16 bits of
// a password, so a number above 9999 is probed: parameter 500 is written
// once more with the old password as the value and the new number modulo
// 65536 as the password. When the controller takes that probe it holds the
// old password again: the run keeps the old one and the result is 12 (value
// rejected). Otherwise 0.
ExchangeResult SettleNewWritePassword(DeviceCommands& commands, int address, const QString& oldPassword,
                                      const QString& newPassword);
