#pragma once
// A real serial device server for the tests: ser2net in the foreground, on
// 127.0.0.1 only and a port that was free, in front of a serial device (the
// virtual controller's pseudo-terminal), with a configuration, a pid file and
// no lock files of its own, so it needs no root. It is stopped with the
// object, whatever the test did.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class Ser2net
{
public:
    enum class Mode { Rfc2217, Raw };
    // How the server passes the line's bytes on: with its defaults (it waits
    // a few characters' time for more to come, and Nagle's algorithm holds a
    // small segment back while an earlier one is unacknowledged), or each
    // as it comes (tcp(nodelay), no character delay), as an installation
    // set up for a request-and-reply protocol would.
    enum class Sending { Defaults, AtOnce };

    Ser2net() = default;
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;
    ~Ser2net() { Kill(); }

    // The installed program; empty when ser2net is not installed.
    static QString Program()
    {
        return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")});
    }

    // A TCP port of 127.0.0.1 nobody listens on now.
    static quint16 FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        quint16 port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    // Starts the server for the device at the given line settings
    // ("9600n81"); empty when it listens, else why not.
    QString Start(const QString& device, Mode mode, const QString& line = QStringLiteral("9600n81"),
                  Sending sending = Sending::Defaults)
    {
        m_mode = mode;
        m_port = FreePort();
        if (m_port == 0)
            return QStringLiteral("no free port");
        const QString tcp = sending == Sending::AtOnce ? QStringLiteral("tcp(nodelay)") : QStringLiteral("tcp");
        const QString accepter = (mode == Mode::Rfc2217 ? QStringLiteral("telnet(rfc2217),") : QString()) + tcp
                                 + QStringLiteral(",127.0.0.1,%1");
        const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ") + config;
        file.write(QStringLiteral("%YAML 1.1\n---\n"
                                  "connection: &line\n"
                                  "  accepter: %1\n"
                                  "  connector: serialdev,%2,%3,local\n"
                                  "  options:\n"
                                  "    kickolduser: true\n"
                                  "%4")
                       .arg(accepter.arg(m_port), device, line,
                            sending == Sending::AtOnce ? QStringLiteral("    chardelay: false\n") : QString())
                       .toUtf8());
        file.close();
        // -n: in the foreground; -u: no lock files (they need root).
        m_process.setProgram(Program());
        m_process.setArguments({QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), config, QStringLiteral("-P"),
                                m_dir.filePath(QStringLiteral("ser2net.pid"))});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted())
            return QStringLiteral("ser2net did not start: ") + m_process.errorString();
        for (int i = 0; i < 500; ++i) {
            if (Listening())
                return {};
            if (m_process.waitForFinished(10))
                return QStringLiteral("ser2net stopped: ") + QString::fromLocal8Bit(m_process.readAll());
        }
        return QStringLiteral("ser2net does not listen on port %1").arg(m_port);
    }

    // The tool's name for the line behind the server.
    QString PortName() const
    {
        return (m_mode == Mode::Rfc2217 ? QStringLiteral("rfc2217://127.0.0.1:%1") : QStringLiteral("tcp://127.0.0.1:%1")).arg(m_port);
    }

    // The server goes away at once (killed), its connections with it.
    void Kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    // Whether 127.0.0.1:port is in the listening state (the system's table
    // of TCP sockets), seen without connecting: a connection would open the
    // device.
    bool Listening() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local = QStringLiteral("0100007F:%1").arg(m_port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
        for (const QByteArray& row : table.readAll().split('\n')) {
            const QList<QByteArray> fields = row.simplified().split(' ');
            if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
                return true;
        }
        return false;
    }

    Mode m_mode = Mode::Raw;
    quint16 m_port = 0;
    QTemporaryDir m_dir;
    QProcess m_process;
};
