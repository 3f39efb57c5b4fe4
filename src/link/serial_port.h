#pragma once
// An operating-system serial port behind the Port interface, with the
// time-out semantics of the Win32 communication functions on every platform.
#include "link/port.h"

#include <QSerialPort>
#include <QStringList>

class SerialPort : public Port
{
    Q_OBJECT
public:
    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    void Open() override;
    void Close() override;
    bool Connected() const override;
    void Purge() override;
    int Write(const QByteArray& bytes) override;
    QByteArray Read(int n) override;
    int BytesWaiting() const override;

    // The serial ports present. Pseudo-terminals are never listed; a device
    // path can still be opened by name.
    static QStringList PortNames();

protected:
    void ApplySettings() override;

private:
    void ApplyRts();
    int WriteTimed(const QByteArray& bytes);

    QSerialPort m_port;
    // RTS raised by hand around each write: the driver offers no RS-485 mode.
    bool m_manualRtsToggle = false;
};
