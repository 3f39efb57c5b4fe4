#pragma once
// The port settings dialog "fComSettings": line settings, flow control of
// RTS and DTR, the five time-outs and echo suppression. It edits a copy;
// the caller applies the result to the port.
#include "link/port_settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfComSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfComSettings(QWidget* parent = nullptr);

    // Shows the settings of the port and the echo setting. A port that
    // leaves the line to a device server (raw TCP) is named with what the
    // dialog cannot set there.
    void Fill(const PortSettings& settings, bool echo);
    // The base settings with what the dialog edits put in. Only meaningful
    // after the dialog closed with OK.
    PortSettings Result(const PortSettings& base) const;
    bool Echo() const;

    // The built-in settings a port starts with, echo left as it is.
    void SetDefaults();

private:
    // Checks the fields; shows the first problem and gives false.
    bool Check();
    void SelectBaudRate(int rate);

    QLabel* m_name;
    QLabel* m_lineNote;
    QComboBox* m_baud;
    QComboBox* m_byteSize;
    QComboBox* m_stopBits;
    QComboBox* m_parity;
    QComboBox* m_rts;
    QComboBox* m_dtr;
    QLineEdit* m_timeouts[5];
    QCheckBox* m_echo;
    QPushButton* m_default;
    QPushButton* m_ok;
};
