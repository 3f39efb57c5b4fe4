#pragma once
// The port selection dialog "fPort": which port, and the button that opens
// or closes it. Opening closes the dialog; the device controls of the main
// window follow the port's state through PortStateChanged.
#include "link/serial_port.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QComboBox;
class QPushButton;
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

signals:
    // The port was opened or closed by the button.
    void PortStateChanged(bool open);

private:
    void OnButton();
    // The port the list shows: a listed port's setting (its stable path
    // where it has one), else the text typed.
    QString ChosenPort() const;

    Session& m_session;
    QComboBox* m_list;
    QPushButton* m_button;
    QStringList m_extraPorts;
    std::function<QList<PortListing>()> m_lister;
};
