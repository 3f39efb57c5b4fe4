#pragma once
// The port selection dialog "fPort": which port, and the button that opens
// or closes it. Opening closes the dialog; the device controls of the main
// window follow the port's state through PortStateChanged.
#include <QDialog>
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
    // The serial ports present; replaced by tests.
    void SetPortLister(std::function<QStringList()> lister) { m_lister = std::move(lister); }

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

    Session& m_session;
    QComboBox* m_list;
    QPushButton* m_button;
    QStringList m_extraPorts;
    std::function<QStringList()> m_lister;
};
