#pragma once
// The port selection dialog "fPort": which port, and the button that opens
// or closes it. Opening closes the dialog; the device controls of the main
// window follow the port's state through PortStateChanged. A line behind a
// device server is given by its network address (host, TCP port, RFC 2217
// or raw TCP); the addresses opened are remembered and listed.
#include "link/serial_port.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Session;

class TfPort : public QDialog
{
    Q_OBJECT
public:
    explicit TfPort(Session& session, QWidget* parent = nullptr);

    // Ports offered besides the serial ports present ("DEMO").
    void SetExtraPorts(const QStringList& names) { m_extraPorts = names; }
    // The serial ports present with what the system tells of each; replaced
    // by tests. A lister of names alone gives ports without details.
    void SetPortLister(std::function<QList<PortListing>()> lister) { m_lister = std::move(lister); }
    void SetPortLister(std::function<QStringList()> names);
    // The line the list shows for a port: its name, then its description,
    // maker and serial number where the system knows them.
    static QString ListText(const PortListing& port);

    // Fills the list, shows the current port and the button for the port's
    // state. Called before each showing.
    void Refresh();
    // Re-captions the button after a language switch.
    void UpdateButton();

    // The settings store where the network addresses opened are kept; none
    // given, they are not remembered.
    void RememberAddressesIn(const QString& organisation, const QString& application);
    // The network addresses opened, the latest first.
    QStringList RecentAddresses() const;
    // How many are kept.
    static constexpr int RecentAddressCount = 8;

signals:
    // The port was opened or closed by the button.
    void PortStateChanged(bool open);

private:
    void OnButton();
    // The port the list shows: a listed port's setting (its stable path
    // where it has one), else the text typed.
    QString ChosenPort() const;
    // The address fields make the port name the list shows; a network name
    // chosen or typed in the list fills the fields.
    void NetworkFieldsEdited();
    void ListTextChanged();
    void RememberAddress(const QString& name);

    Session& m_session;
    QComboBox* m_list;
    QGroupBox* m_network;
    QLineEdit* m_host;
    QSpinBox* m_tcpPort;
    QComboBox* m_mode;
    QPushButton* m_button;
    QString m_organisation;
    QString m_application;
    bool m_syncing = false;
    QStringList m_extraPorts;
    std::function<QList<PortListing>()> m_lister;
};
