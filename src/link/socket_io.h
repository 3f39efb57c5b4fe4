#pragma once
// The few socket calls that differ between systems, behind one face: the
// network port and the virtual controller's listener make their connections
// through these, and each system has its own file (socket_io_posix.cpp,
// socket_io_win.cpp). A socket is a plain integer here, so that no system
// header leaks into the files that hold one.
#include <QString>
#include <QtGlobal>

struct addrinfo;
struct sockaddr;

using SocketHandle = qintptr;
inline constexpr SocketHandle NoSocket = -1;

namespace Sockets {

// The system's error numbers this program names itself: the same meaning on
// every system, each system's own number.
enum class Failure { ConnectionReset, TimedOut, InvalidArgument, NoProtocol, BadHandle };
int ErrorNumber(Failure failure);

// Makes the system's sockets usable; on systems that need it, once per
// process and from any thread. False with the reason's number in *error when
// the system refuses.
bool Start(int* error = nullptr);

// The error number of the last socket call that failed on this thread, and
// its text in the system's own words.
int LastError();
QString ErrorText(int error);

// Whether an error number says "try again later" (a non-blocking call with
// nothing to do now), "interrupted", or "the connection is on its way".
bool WouldBlock(int error);
bool Interrupted(int error);
bool ConnectPending(int error);

// Looks up HOST:PORT for a stream connection (passive: for listening).
// Returns 0 or the resolver's code; *systemError holds the system's error
// number when the resolver failed for a system reason (then non-zero), 0
// otherwise.
int Resolve(const QByteArray& host, const QByteArray& port, bool passive, addrinfo** found, int* systemError);
QString ResolverErrorText(int code);
void FreeResolved(addrinfo* found);
// The address after `a` in what Resolve() found, or null.
const addrinfo* NextResolved(const addrinfo* a);

// A stream socket for the address `a`, not inherited by child processes;
// non-blocking when asked. NoSocket with LastError() on failure.
SocketHandle OpenStream(const addrinfo* a, bool nonBlocking);
// Starts connecting to `a`: 0 when connected, else the error number
// (ConnectPending() on a non-blocking socket).
int StartConnect(SocketHandle s, const addrinfo* a);
// Waits until a connection attempt on `s` is over, at most timeoutMs: > 0
// over, 0 time over, < 0 failed with LastError().
int WaitConnected(SocketHandle s, int timeoutMs);
// The error a finished connection attempt ended with (0: connected).
int ConnectResult(SocketHandle s);
void Close(SocketHandle s);

// Waits until `s` is readable (or writable) or timeoutMs (-1: forever) has
// passed: > 0 ready (a reset or closed connection counts as readable), 0
// time over, < 0 failed with LastError().
int WaitReady(SocketHandle s, bool forWrite, int timeoutMs);

// Sends what the socket takes now, never raising a signal when the peer is
// gone: the count sent, or -1 with LastError().
qint64 SendSome(SocketHandle s, const char* bytes, qint64 count);
// Receives what is there without waiting: the count (0: the peer closed the
// connection), or -1 with LastError() (WouldBlock(): nothing there).
qint64 ReceiveSome(SocketHandle s, char* buffer, qint64 size);
// Bytes the system holds for `s` that have not been received.
int BytesWaiting(SocketHandle s);

// Requests are small and each waits for its reply; a server that vanished
// without a word is noticed by keep-alive probes within about half a minute
// even while the tool only waits.
void SetConversationOptions(SocketHandle s);
// Acknowledges received data at once instead of after the system's delay. A
// device server that holds the rest of a reply back until its first part is
// acknowledged (Nagle's algorithm, its usual default) otherwise waits out
// that delay inside every reply. Where the system goes back to delaying on
// its own (Linux does, as soon as the conversation goes both ways), this is
// said again before each wait for data and after each receive; where the
// setting stays, SetConversationOptions() made it and this does nothing.
void AcknowledgePromptly(SocketHandle s);

// The listening side (the virtual controller's): binds `s` to `a` and
// listens, 0 or the error number; the address bound, "HOST:PORT" ("[HOST]"
// for IPv6) with the port really taken; the next connection waiting (a
// non-blocking socket without delay for small writes), or NoSocket.
int Listen(SocketHandle s, const addrinfo* a);
QString BoundAddress(SocketHandle s);
// A socket address of either family as HOST:PORT ([HOST]:PORT for IPv6);
// the same on every system (socket_io.cpp).
QString AddressText(const sockaddr* address);
SocketHandle Accept(SocketHandle listening);
// Two connected stream sockets: one end wakes a thread waiting on the other.
bool MakePair(SocketHandle ends[2]);
// Waits until one of `count` sockets is readable (or hung up) or timeoutMs
// has passed; readable[i] tells which. The count ready, 0 or < 0 as WaitReady.
int WaitReadable(const SocketHandle* sockets, bool* readable, int count, int timeoutMs);

} // namespace Sockets
