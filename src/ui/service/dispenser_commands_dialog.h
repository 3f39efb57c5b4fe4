#pragma once
// The dispenser commands dialog "fAztCmds": four broadcast lighting commands
// to address 1, each followed until the controller reports it finished; the
// interrupt button; the command state request; a status bar of its own.
#include <QDialog>

class QPushButton;
class QStatusBar;
class Session;
class ShellServices;
class StatusLine;

class TfAztCmds : public QDialog
{
    Q_OBJECT
public:
    TfAztCmds(Session& session, ShellServices& shell, QWidget* parent = nullptr);

    StatusLine& Status() const { return *m_status; }
    bool Running() const { return m_running; }

    // The command of the button with that tag (0..3).
    void SendCommand(int tag);
    // "bGetStatus".
    void RequestStatus();

protected:
    void reject() override;

private:
    // "ShowCmdStatus".
    void ShowCmdStatus(const QString& text, const QColor& colour, bool autoClear);
    void SetButtonsEnabled(bool enabled);

    Session& m_session;
    ShellServices& m_shell;
    QStatusBar* m_bar;
    StatusLine* m_status;
    QList<QPushButton*> m_commandButtons;
    QPushButton* m_getStatus;
    bool m_running = false;
};
