#pragma once
// The main window "Form1": the owner of the run. It restores the stored
// settings at start and writes them at close, hosts the three pages, the
// status bar and the progress panel, routes every menu item and tool-bar
// button, and offers the shared status and progress services.
#include "app/input_hold.h"
#include "app/start_options.h"
#include "base/language.h"
#include "ui/common/shell_services.h"

#include <QHash>
#include <QLabel>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QFrame;
class QMenu;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTabWidget;
class QTimer;
class QTranslator;
class QToolButton;
class ConfigPage;
class ParamsPage;
class TfRParam;
class ImageMenu;
class RecentImages;
class Session;
class StatusLine;
class TerminalPage;
class QDialog;
class TfAztCmds;
class TfCenstar;
class TfComSettings;
class TfFatal;
class TfParTempl;
class TfPort;
class TfProgress;
class TfSums;
class TfTest;

// The language panel "pLng": shows the language's short code; a left click
// steps to the next language, a right click pops up the language menu.
class LanguagePanel : public QLabel
{
    Q_OBJECT
public:
    explicit LanguagePanel(QWidget* parent = nullptr);
signals:
    void Clicked(Qt::MouseButton button);
protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TForm1 : public QMainWindow, public ShellServices
{
    Q_OBJECT
public:
    explicit TForm1(const StartOptions& options, QWidget* parent = nullptr);
    ~TForm1() override;

    Session& CurrentSession() const { return *m_session; }
    LanguageSelector& Languages() { return m_language; }
    StatusLine& Status() const { return *m_status; }
    TerminalPage& Terminal() const { return *m_terminal; }
    ConfigPage& Configuration() const { return *m_configPage; }
    ParamsPage& Params() const { return *m_paramsPage; }
    TfRParam& RandomParamDialog() const { return *m_randomParam; }
    TfPort& PortDialog() const { return *m_portDialog; }
    TfComSettings& ComSettingsDialog() const { return *m_comSettings; }
    TfProgress& ProgressWindow() const { return *m_progressWindow; }
    ImageMenu& Images() const { return *m_imageMenu; }
    RecentImages& Recent() const { return *m_recentImages; }
    TfFatal& FatalDialog() const { return *m_fatal; }
    TfParTempl& ParamTemplates() const { return *m_paramTemplates; }
    TfSums& SumsDialog() const { return *m_sums; }
    TfTest& TestDialog() const { return *m_testDialog; }
    TfAztCmds& AztCmdsDialog() const { return *m_aztCmds; }
    TfCenstar& CenstarDialog() const { return *m_censtar; }

    QString DataDir() const { return m_options.DataDir; }
    QString ParamTemplatesPath() const;
    QString ConfigTemplatesDir() const;

    // ShellServices
    void ShowStatus(const QString& text, const QColor& colour, bool autoClear) override;
    void SetProgressRange(int maximum, const QString& text) override;
    bool ReportProgress(int position, const QString& text) override;
    void Waiting() override { ServeEventsSoon(); }
    CancelToken& JobCancel() override { return m_jobCancel; }
    // The job's token was requested.
    bool CancelFlag() const { return m_jobCancel.Requested(); }
    void ShowProgressPanel() override;
    void ServeEventsSoon() override;
    void HideProgressPanel() override;
    void OpenProgressWindow(const QString& title) override;
    void CloseProgressWindow() override;
    // The progress window mode alone, the window left as it is.
    void SetProgressWindowMode() { m_progressWindowMode = true; }
    void ClearProgressWindowMode() { m_progressWindowMode = false; }
    bool InProgressWindowMode() const { return m_progressWindowMode; }
    void HideParamEditors() override;
    void SetBusy(bool busy) override;
    bool Busy() const override { return m_busyDepth > 0; }
    void SetWriting(bool writing) override { m_writeDepth = qMax(0, m_writeDepth + (writing ? 1 : -1)); }
    bool StopAndCloseAsked() const override { return m_stopAndClose; }

    // Enables every device control exactly while the port is open (and, for
    // the configuration write and the totalizers, a configuration was read).
    void UpdatePortControls();

    // Asks for the configuration to be read again once pending events ran
    // (the restore job's request); done only while the read button is
    // enabled and no job holds the window.
    void PostConfigReread();

    // Password entry and the interface-conversion mode command.
    void EnterPassword();
    void SendInterfaceMode();
    // Opens the user guide of the window's language in the desktop's
    // browser; a missing guide or a desktop that cannot open it is told
    // with the path.
    void OpenHelp();
    void OpenPortDialog();
    void OpenComSettings();
    // "Произвольный параметр": the dialog for any parameter by number.
    void OpenRandomParam();
    // The service tool dialogs, modal, centred on the window.
    void OpenSums();
    void OpenToolDialog(QDialog& dialog);

    // The About box text: program, version, Qt version, licence notes.
    QString AboutText() const;

    // Writes the port settings, "Language", "Echo" and the window's layout
    // to the settings store.
    void SaveSettings() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A new caption (the language file's) is kept, and shown with the port.
    void changeEvent(QEvent* event) override;

private:
    // Runs the pending events asked for by ServeEventsSoon while a job holds
    // the window (the engine calls it while an exchange is on the line);
    // false when none were asked for.
    bool ServeDueEvents();
    void RunDueEvents();
    // Shows the progress panel or window a job asked for (m_panelDue,
    // m_progressWindowDue).
    void ShowDueDisplay();
    // The controls that talk to the controller (UpdatePortControls), found
    // by name.
    struct PortControl
    {
        QPointer<QWidget> Widget;
        QPointer<QAction> Action;
        bool NeedsGrid = false; // a configuration read into the grid too
    };
    std::vector<PortControl> FindPortControls() const;
    void BuildMenus();
    void BuildToolBar(QWidget& central);
    void BuildPages(QWidget& central);
    void BuildProgressPanel(QWidget& central);
    void LoadSettings();
    // Puts the window, the parameters page's split and its columns where
    // the settings store left them.
    void RestoreLayout();
    // Makes the window fit the available part of its screen, frame and all.
    void FitOnScreen();
    void FillLanguageMenu();
    void OnLanguageApplied();
    // The number of the message the status line shows, taken before a
    // language switch; 0 when it shows none of the table's messages.
    int StatusMessageNumber() const;
    // Before closing: the edits not yet written to the controller are
    // written, discarded or kept with the window, as the engineer answers.
    // True when the window may close.
    bool ConfirmUnwrittenWork();
    void OnPageChanged(int index);
    void OnPortStateChanged();
    void OnConfigStateChanged();
    void OnFatalReport(const QString& report);
    // The status line's port field and the window's title.
    void UpdatePortField();
    void UpdateTitle();
    void LoadQtTranslations();
    void ShowAbout();
    void UpdatePasswordGlyph();
    QAction* AddMenuItem(QMenu& menu, const char* name, const QString& text);
    QToolButton* AddSpeedButton(const char* name, const QString& hint, const QIcon& icon);
    template <typename T> T* Control(const char* name) const;

    StartOptions m_options;
    std::unique_ptr<Session> m_session;
    LanguageSelector m_language;
    QString m_storedPortName;
    CancelToken m_jobCancel;
    // When a progress step last asked for pending events to run.
    QElapsedTimer m_sinceEvents;
    // Pending events are to run during the next exchange, asked since then.
    bool m_eventsDue = false;
    QElapsedTimer m_dueSince;
    int m_busyDepth = 0;
    // A job's progress panel or progress window is still to show: done just
    // before the window serves its next event, so the job's first request
    // need not wait.
    bool m_panelDue = false;
    bool m_progressWindowDue = false;
    // What keeps the engineer's input from the window while a job holds it.
    InputHold m_inputHold;
    bool m_closeWhenIdle = false; // a close request came while busy
    int m_writeDepth = 0;         // a job writing to the controller runs
    bool m_stopAndClose = false;  // a write was stopped to close the window
    bool m_progressWindowMode = false;
    bool m_portDialogShownAtStart = false;
    bool m_fittedOnScreen = false; // a kept place, or fitted at the first showing
    int m_statusMessage = 0; // the status line's message across a switch

    QWidget* m_toolBar = nullptr;
    LanguagePanel* m_languagePanel = nullptr;
    QMenu* m_languageMenu = nullptr;
    QActionGroup* m_languageGroup = nullptr;
    QTabWidget* m_pages = nullptr;
    TerminalPage* m_terminal = nullptr;
    ConfigPage* m_configPage = nullptr;
    ParamsPage* m_paramsPage = nullptr;
    TfRParam* m_randomParam = nullptr;
    QFrame* m_progressPanel = nullptr;
    QProgressBar* m_gauge = nullptr;
    QLabel* m_progressLabel = nullptr;
    QShortcut* m_cancelKey = nullptr; // Esc while the progress panel shows
    StatusLine* m_status = nullptr;
    QLabel* m_portField = nullptr;
    // The window's caption, and the title shown: the caption with the
    // network address of an open device server port.
    QString m_caption;
    QString m_shownTitle;
    QTranslator* m_qtTranslator = nullptr;
    QTimer* m_portDialogTimer = nullptr;
    QToolButton* m_portButton = nullptr;
    QToolButton* m_passwordButton = nullptr;
    QHash<QString, QToolButton*> m_speedButtons;
    // Found once the window is built: searching the window for each by name
    // whenever the port or the grid changed cost more than setting them.
    std::vector<PortControl> m_portControls;

    TfPort* m_portDialog = nullptr;
    TfComSettings* m_comSettings = nullptr;
    TfProgress* m_progressWindow = nullptr;
    ImageMenu* m_imageMenu = nullptr;
    RecentImages* m_recentImages = nullptr;
    TfFatal* m_fatal = nullptr;
    TfParTempl* m_paramTemplates = nullptr;
    TfSums* m_sums = nullptr;
    TfTest* m_testDialog = nullptr;
    TfAztCmds* m_aztCmds = nullptr;
    TfCenstar* m_censtar = nullptr;
};
