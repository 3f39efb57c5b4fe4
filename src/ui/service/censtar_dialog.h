#pragma once
// The Censtar adapter dialog "fCenstar": six channels, each with its address
// ("seAddr1".."seAddr6") and read and write buttons, and the runs over all
// six. Results go to the main window's status bar.
#include "service/censtar.h"

#include <QDialog>

class QPushButton;
class QSpinBox;
class Session;
class ShellServices;

class TfCenstar : public QDialog
{
    Q_OBJECT
public:
    TfCenstar(Session& session, ShellServices& shell, QWidget* parent = nullptr);

    QSpinBox& AddressEdit(int channel) const { return *m_addresses[channel - 1]; }
    // An address shown on green was read from the adapter.
    bool ShownAsRead(int channel) const;

    // The buttons: "bbRead1".."bbRead6", "bbWrite1".."bbWrite6",
    // "bbReadAll", "bbWriteAll". A channel is written only with an address
    // read or typed (an edit shows a dash until then); "write all" writes
    // nothing unless all six have one, and asks first, listing them.
    void ReadOne(int channel);
    void WriteOne(int channel);
    void ReadAll();
    void WriteAll();

protected:
    void reject() override;

private:
    // Shows a channel's outcome in its address edit.
    void ShowOutcome(int channel, const ChannelOutcome& outcome);
    void SetMarked(int channel, bool read);
    // True when every channel given has an address read or typed; otherwise
    // the status bar names those without one.
    bool AddressesKnown(const QList<int>& channels);
    // The six addresses known, and the engineer agreed to write them.
    bool ConfirmWriteAll();
    // Runs an action with the dialog and the main window held.
    template <typename Action> void Run(Action&& action);

    Session& m_session;
    ShellServices& m_shell;
    std::array<QSpinBox*, CenstarChannelCount> m_addresses {};
    QList<QPushButton*> m_buttons;
    bool m_running = false;
};
