#pragma once
// The listening socket of the virtual controller's raw TCP servers.
#include "link/socket_io.h"

#include <QString>

// Listens on "HOST:PORT" (port 0: one the system picks; "[HOST]:PORT" for
// IPv6): the listening socket, non-blocking, and in *address the address
// really taken; NoSocket with the reason in *error on failure.
SocketHandle ListenOn(const QString& hostPort, QString* address, QString* error);
