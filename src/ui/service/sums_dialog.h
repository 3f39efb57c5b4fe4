#pragma once
// The totalizer dialog "fSums": the readings of every switched-on hose in a
// grid of 12 sides by 8 hose slots, coloured by their quality, the reading
// run with its own progress panel and Cancel, and the table saved as CSV.
#include "service/totalizers.h"

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;
class Session;
class ShellServices;

class TfSums : public QDialog
{
    Q_OBJECT
public:
    TfSums(Session& session, ShellServices& shell, QWidget* parent = nullptr);

    const TotalizerTable& Table() const { return m_table; }
    bool Running() const { return m_running; }

    // "bReadSums": reads every switched-on hose of the current configuration.
    // When no configuration has been read yet it is read first (the port
    // closed: said so, nothing sent).
    void ReadSums();
    // Whether a configuration has been read, and how the window shows one
    // this dialog read first (true: read). Without them the dialog reads by
    // the configuration it holds.
    void SetConfigurationHooks(std::function<bool()> known, std::function<void(bool ok)> read)
    {
        m_configKnown = std::move(known);
        m_configRead = std::move(read);
    }
    // "sbSave": asks for a file and saves the table.
    void SaveTable();

    // The background a quality is shown on.
    static QColor QualityColour(CellQuality quality);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // The run itself, on the dialog's gauge: the configuration first when
    // readConfig, then the totalizers. Its outcome carries what the user is
    // told (the readings themselves are in the table).
    JobOutcome ReadRun(const JobContext& context, bool readConfig);
    void UpdateCaptions();
    void UpdateGrid();

    Session& m_session;
    ShellServices& m_shell;
    TotalizerTable m_table;
    QTableWidget* m_grid;
    QPushButton* m_read;
    QToolButton* m_save;
    QFrame* m_progressPanel;
    QProgressBar* m_gauge;
    QLabel* m_progressLabel;
    std::function<bool()> m_configKnown;
    std::function<void(bool ok)> m_configRead;
    bool m_running = false;
};
