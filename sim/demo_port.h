#pragma once
// The port "DEMO": the virtual controller in the same process, behind the
// same Port interface as a serial port, with the same time-out semantics.
// Bytes arrive at the moments the line would deliver them.
#include "link/port.h"
#include "link/port_factory.h"
#include "sim/line_timing.h"
#include "sim/virtual_controller.h"

#include <QTimer>

#include <deque>
#include <memory>

class DemoPort : public Port
{
    Q_OBJECT
public:
    explicit DemoPort(QObject* parent = nullptr);

    static QString Name() { return DemoPortName(); }
    // The maker the window and nm40-cli hand to the port factory.
    static std::unique_ptr<Port> Make() { return std::make_unique<DemoPort>(); }

    void Open() override;
    void Close() override;
    bool Connected() const override { return m_open; }
    void Purge() override;
    int Write(const QByteArray& bytes) override;
    QByteArray ReadWithin(int n, const PortTimeouts& timeouts) override;
    int BytesWaiting() const override;
    bool MayLackLineTime() const override { return true; }

    VirtualController& Controller() { return m_controller; }
    LineOptions Line;

    // The device goes away as an unplugged adapter does: the port closes
    // itself and says so.
    void Unplug();

    // Bytes the controller sends of its own accord (a critical-error
    // report), arriving after delayMs.
    void SendUnsolicited(const QByteArray& bytes, int delayMs = 0);

private:
    using Clock = std::chrono::steady_clock;
    void ScheduleNotification();
    void Notify();

    VirtualController m_controller;
    bool m_open = false;
    std::deque<TimedByte> m_incoming; // in order of arrival
    QTimer m_notifyTimer;
};
