#include "app/main_window.h"

#include "app/app_icons.h"
#include "app/fatal_dialog.h"
#include "app/input_hold.h"
#include "app/language_ui.h"
#include "app/progress_window.h"
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/safe_file.h"
#include "link/network_address.h"
#include "link/port_error.h"
#include "link/port_factory.h"
#include "link/serial_port.h"
#include "session/session.h"
#include "ui/common/desktop_open.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/settings_writes.h"
#include "ui/common/status_line.h"
#include "ui/common/user_guide.h"
#include "ui/config/config_page.h"
#include "ui/image/image_menu.h"
#include "ui/image/recent_images.h"
#include "ui/link/com_settings_dialog.h"
#include "ui/link/port_dialog.h"
#include "ui/link/terminal_page.h"
#include "ui/params/params_page.h"
#include "ui/params/rparam_dialog.h"
#include "ui/service/censtar_dialog.h"
#include "ui/service/dispenser_commands_dialog.h"
#include "ui/service/link_test_dialog.h"
#include "ui/service/sums_dialog.h"
#include "ui/templates/param_templates_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// How often a long operation's progress steps let the window repaint and
// take the Cancel click: ten times a second answers a click at once as a
// person sees it, and each turn paints the gauge, which on a fast line costs
// more than an exchange.
constexpr qint64 EventsEveryMs = 100;

const QString Organisation = QStringLiteral("Zarod");
const QString Application = QStringLiteral("NM-40");
const QString GeometryKey = QStringLiteral("Window/Geometry");

// Controls that talk to the controller: enabled only while the port is open.
const char* const PortControls[] = {
    "bbReadConfig", "bbReadAll", "bbWriteAll", "bbSendReq", "sbSoprMode", "miSoprMode", "sbSum", "miSum",
    "sbPar", "miRandomParam", "sbTest", "miTest", "miCenstar", "miAztCmds", "miSaveImage", "miRestoreFromImage",
    // The totalizers read the configuration first when none was read.
    "miSums",
};
// ... and these also need a configuration read into the grid.
const char* const PortAndGridControls[] = {"bbWriteConfig"};

// Which tool-bar template buttons each page shows.
const char* const PageButtons[3][2] = {
    {"sbOpenTempl", "sbSaveTempl"},
    {"sbOpenNastr", "sbSaveNastr"},
    {"sbSaveTerm", "sbClearTerm"},
};
} // namespace

LanguagePanel::LanguagePanel(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("pLng"));
    setText(QStringLiteral("RU"));
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setFixedSize(36, 32);
    setCursor(Qt::PointingHandCursor);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void LanguagePanel::mouseReleaseEvent(QMouseEvent* event)
{
    emit Clicked(event->button());
    event->accept();
}

TForm1::TForm1(const StartOptions& options, QWidget* parent)
    : QMainWindow(parent)
    , m_options(options)
    , m_session(std::make_unique<Session>(MakePortFactory()))
    , m_language(options.DataDir)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Настройка \"Viviri M-40\""));
    setWindowIcon(ApplicationIcon());
    // Small enough for a 1600 x 1000 screen at twice the scale, with the
    // window's frame.
    setMinimumSize(640, 400);
    SetDialogOwner(this);
    // The file dialogs open where the engineer last took each kind of file.
    RememberFoldersIn(Organisation, Application);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    BuildMenus();
    BuildToolBar(*central);
    BuildPages(*central);
    BuildProgressPanel(*central);
    // The client area below the menu is 760 x 480.
    resize(760, 480 + menuBar()->sizeHint().height());

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
    m_status = new StatusLine(*bar);
    // Which port is open, for as long as it is.
    m_portField = new QLabel(bar);
    m_portField->setObjectName(QStringLiteral("lPortState"));
    bar->addPermanentWidget(m_portField);

    m_portDialogTimer = new QTimer(this);
    m_portDialogTimer->setObjectName(QStringLiteral("Timer3"));
    m_portDialogTimer->setSingleShot(true);
    m_portDialogTimer->setInterval(100);
    connect(m_portDialogTimer, &QTimer::timeout, this, &TForm1::OpenPortDialog);

    // The run's state: the port closed, its stored settings, the language.
    m_session->Engine().SetLogSink(m_terminal);
    m_session->Engine().SetWhileOnLine([this] { return ServeDueEvents(); });
    m_session->Engine().SetFatalReportHandler([this](const QString& report) { OnFatalReport(report); });
    m_session->Commands().SetPasswordPrompt([this] { EnterPassword(); });
    m_session->Commands().SetPasswordStateHandler([this] { UpdatePasswordGlyph(); });
    // Said once, on the status line and in the exchange log, once the
    // exchange that found it is over (it is still running when the engine
    // tells); a box would stop a running job until answered.
    m_session->Engine().SetLineEchoHandler([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                ShowStatus(OwnMessage(227), StatusColour::Warning, false);
                m_session->Engine().LogLine(LogTimeStamp() + QStringLiteral(" !! ") + OwnMessage(227));
            },
            Qt::QueuedConnection);
    });
    connect(&m_session->Engine(), &ExchangeEngine::PortLost, this, [this] {
        OnPortStateChanged();
        if (m_portDialog)
            m_portDialog->UpdateButton();
        // The device went away under the open port: named, with what to do.
        ShowStatus(DeviceGoneMessage(m_session->CurrentPort().Settings().Port), StatusColour::Error, false);
    });
    LoadSettings();
    if (m_options.Demo)
        m_session->SetPortName(DemoPortName());
    // Languages of the data folder first, then the ones shipped beside the
    // program.
    m_language.SetFallbackFolder(m_options.ProgramDir);
    m_language.SetTranslateFormsHandler([](const IniFile& ini) { TranslateWindows(ini); });
    // The values and pending edits of the parameter list outlive a switch:
    // taken aside while the old catalogue's texts can still be read.
    m_language.SetLanguageChangingHandler([this] {
        m_paramsPage->KeepValuesForLanguageSwitch();
        m_statusMessage = StatusMessageNumber();
    });
    m_language.SetLanguageAppliedHandler([this] { OnLanguageApplied(); });
    m_language.SetPopupHandler([this] { m_languageMenu->popup(QCursor::pos()); });
    m_language.BuildLanguageMenu();
    FillLanguageMenu();
    m_language.LoadInitialLanguage();
    m_terminal->ClearLog();
    m_pages->setCurrentIndex(0);
    OnPageChanged(0);

    // The other windows.
    m_portDialog = new TfPort(*m_session, this);
    if (m_options.Demo)
        m_portDialog->SetExtraPorts({DemoPortName()});
    m_portDialog->RememberAddressesIn(Organisation, Application);
    connect(m_portDialog, &TfPort::PortStateChanged, this, &TForm1::OnPortStateChanged);
    connect(m_portDialog, &QDialog::finished, this, [this] {
        if (m_session->CurrentPort().Connected())
            ShowStatus(LangString(79), StatusColour::Info, true);
        else
            ShowStatus(LangString(80), StatusColour::Error, true);
    });
    m_comSettings = new TfComSettings(this);
    connect(m_comSettings, &QDialog::accepted, this, [this] {
        m_session->Engine().EchoEnabled = m_comSettings->Echo();
        // A line found echoing is told about again after a change.
        m_session->Engine().ResetLineEchoDetected();
        if (const QString refused = m_session->SetPortSettings(m_comSettings->Result(m_session->CurrentPort().Settings()));
            !refused.isEmpty())
            ShowError(refused);
        UpdatePortField();
    });
    m_progressWindow = new TfProgress(this);
    connect(m_progressWindow, &TfProgress::CancelRequested, this, [this] { m_jobCancel.Request(); });
    m_randomParam = new TfRParam(*m_session, this);
    ImageMenu::Host imageHost;
    imageHost.PostConfigReread = [this] { PostConfigReread(); };
    imageHost.EnterPassword = [this] { EnterPassword(); };
    imageHost.PortSettingsChanged = [this] { UpdatePortField(); };
    m_imageMenu = new ImageMenu(*m_session, *this, std::move(imageHost), this);
    m_imageMenu->SetDataDir(m_options.DataDir);
    connect(m_imageMenu, &ImageMenu::ImageFileUsed, m_recentImages, &RecentImages::Add);
    m_paramTemplates = new TfParTempl(m_paramsPage->List(), *this, this);
    m_paramTemplates->SetPath(ParamTemplatesPath());
    m_fatal = new TfFatal(this);
    m_sums = new TfSums(*m_session, *this, this);
    // The totalizers read the configuration first when none was read; the
    // configuration page shows what they read.
    m_sums->SetConfigurationHooks([this] { return m_configPage->GridEnabled(); },
                                  [this](bool ok) { m_configPage->ShowReadConfiguration(ok); });
    m_testDialog = new TfTest(*m_session, *this, this);
    m_aztCmds = new TfAztCmds(*m_session, *this, this);
    m_censtar = new TfCenstar(*m_session, *this, this);

    m_language.TranslateActiveLanguage();
    OnLanguageApplied();
    m_portControls = FindPortControls();
    UpdatePortControls();
    UpdatePasswordGlyph();
    RestoreLayout();
}

TForm1::~TForm1()
{
    // The engine must not write into the page while the widgets go.
    m_session->Engine().SetLogSink(nullptr);
    SetDialogOwner(nullptr);
    RememberFoldersIn(QString(), QString());
    // What the window kept as the engineer worked is in the store before the
    // next window (or run) reads it.
    WaitForStoredSettings();
}

QAction* TForm1::AddMenuItem(QMenu& menu, const char* name, const QString& text)
{
    QAction* action = menu.addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

void TForm1::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("miFile"));
    // The image menu is made with the other windows, after the menus.
    connect(AddMenuItem(*file, "miSaveImage", QStringLiteral("&Сохранить образ в файл")), &QAction::triggered, this,
            [this] { m_imageMenu->miSaveImageClick(); });
    connect(AddMenuItem(*file, "miRestoreFromImage", QStringLiteral("&Восстановить из образа")), &QAction::triggered,
            this, [this] { m_imageMenu->miRestoreFromImageClick(); });
    connect(AddMenuItem(*file, "miViewImage", QStringLiteral("&Просмотр образа")), &QAction::triggered, this,
            [this] { m_imageMenu->miViewImageClick(); });
    connect(AddMenuItem(*file, "miCompareImages", QStringLiteral("Сравнение &двух образов")), &QAction::triggered, this,
            [this] { m_imageMenu->miCompareImagesClick(); });
    // The images made, restored or viewed lately; one chosen is viewed.
    m_recentImages = new RecentImages(Organisation, Application, *file);
    file->addMenu(&m_recentImages->Menu());
    connect(m_recentImages, &RecentImages::Chosen, this, [this](const QString& image) { m_imageMenu->ViewImage(image); });
    file->addSeparator();
    connect(AddMenuItem(*file, "miExit", QStringLiteral("В&ыход")), &QAction::triggered, this, &QWidget::close);

    QMenu* service = bar->addMenu(QStringLiteral("&Сервис"));
    service->setObjectName(QStringLiteral("miService"));
    connect(AddMenuItem(*service, "miOpenPort", QStringLiteral("&Выбор COM-порта")), &QAction::triggered, this,
            &TForm1::OpenPortDialog);
    connect(AddMenuItem(*service, "miCOMSettings", QStringLiteral("&Настройки COM-порта")), &QAction::triggered, this,
            &TForm1::OpenComSettings);
    service->addSeparator();
    connect(AddMenuItem(*service, "miPassword", QStringLiteral("Ввод &пароля")), &QAction::triggered, this,
            &TForm1::EnterPassword);
    service->addSeparator();
    QAction* sum = AddMenuItem(*service, "miSum", QStringLiteral("Су&ммарный счетчик"));
    sum->setVisible(false);
    connect(sum, &QAction::triggered, this, &TForm1::OpenSums);
    connect(AddMenuItem(*service, "miSums", QStringLiteral("&Суммарные счетчики")), &QAction::triggered, this,
            &TForm1::OpenSums);
    connect(AddMenuItem(*service, "miTest", QStringLiteral("Проверка связи и с&татуса")), &QAction::triggered, this,
            [this] { OpenToolDialog(*m_testDialog); });
    connect(AddMenuItem(*service, "miRandomParam", QStringLiteral("Произвольный п&араметр")), &QAction::triggered, this,
            &TForm1::OpenRandomParam);
    QAction* commands = AddMenuItem(*service, "miAztCmds", QStringLiteral("Передача &команд колонке"));
    // Present, but not offered in the menu.
    commands->setVisible(false);
    connect(commands, &QAction::triggered, this, [this] { OpenToolDialog(*m_aztCmds); });
    service->addSeparator();
    connect(AddMenuItem(*service, "miSoprMode", QStringLiteral("&Режим преобразования интерфейсов")),
            &QAction::triggered, this, &TForm1::SendInterfaceMode);

    QMenu* extra = bar->addMenu(QStringLiteral("&Дополнительно"));
    extra->setObjectName(QStringLiteral("miAdditional"));
    connect(AddMenuItem(*extra, "miCenstar", QStringLiteral("&Viviri M-30 (Censtar)")), &QAction::triggered, this,
            [this] { OpenToolDialog(*m_censtar); });

    QMenu* help = bar->addMenu(QStringLiteral("Спр&авка"));
    help->setObjectName(QStringLiteral("miHelp"));
    connect(AddMenuItem(*help, "N4", QStringLiteral("&Помощь")), &QAction::triggered, this, &TForm1::OpenHelp);
    connect(AddMenuItem(*help, "N10", QStringLiteral("&О программе")), &QAction::triggered, this, &TForm1::ShowAbout);
    for (QMenu* menu : {file, service, extra, help})
        menu->setToolTipsVisible(true);
}

QToolButton* TForm1::AddSpeedButton(const char* name, const QString& hint, const QIcon& icon)
{
    auto* button = new QToolButton(m_toolBar);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(36, 36);
    button->setAutoRaise(true);
    m_toolBar->layout()->addWidget(button);
    m_speedButtons.insert(QLatin1String(name), button);
    return button;
}

void TForm1::BuildToolBar(QWidget& central)
{
    m_toolBar = new QFrame(&central);
    m_toolBar->setObjectName(QStringLiteral("Panel5"));
    m_toolBar->setFixedHeight(42);
    static_cast<QFrame*>(m_toolBar)->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(m_toolBar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    const auto separator = [this] {
        auto* line = new QFrame(m_toolBar);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        m_toolBar->layout()->addWidget(line);
    };

    m_portButton = AddSpeedButton("sbPort", QStringLiteral("Выбор COM-порта"), PortIcon(false));
    connect(m_portButton, &QToolButton::clicked, this, &TForm1::OpenPortDialog);
    m_passwordButton = AddSpeedButton("sbPassword", QStringLiteral("Ввод пароля для записи параметров"), PasswordIcon(PasswordState::None));
    connect(m_passwordButton, &QToolButton::clicked, this, &TForm1::EnterPassword);
    separator();
    connect(AddSpeedButton("sbSum", QStringLiteral("Чтение суммарных счетчиков"), ToolIcon(ToolGlyph::Totalizers)),
            &QToolButton::clicked, this, &TForm1::OpenSums);
    connect(AddSpeedButton("sbTest", QStringLiteral("Проверка связи и статуса"), ToolIcon(ToolGlyph::LinkTest)),
            &QToolButton::clicked, this, [this] { OpenToolDialog(*m_testDialog); });
    connect(AddSpeedButton("sbPar", QStringLiteral("Чтение / запись произвольного параметра"), ToolIcon(ToolGlyph::AnyParameter)),
            &QToolButton::clicked, this, &TForm1::OpenRandomParam);
    connect(AddSpeedButton("sbSoprMode", QStringLiteral("Режим преобразования интерфейсов"), ToolIcon(ToolGlyph::InterfaceMode)),
            &QToolButton::clicked, this, &TForm1::SendInterfaceMode);
    separator();
    // The configuration template buttons act on the configuration page,
    // built next.
    connect(AddSpeedButton("sbOpenTempl", QStringLiteral("Открыть шаблон конфигурации"), ToolIcon(ToolGlyph::OpenTemplate)),
            &QToolButton::clicked, this, [this] { m_configPage->OpenTemplate(); });
    QToolButton* saveTemplate = AddSpeedButton("sbSaveTempl", QStringLiteral("Сохранить шаблон конфигурации"),
                                               ToolIcon(ToolGlyph::SaveTemplate));
    saveTemplate->setEnabled(false);
    connect(saveTemplate, &QToolButton::clicked, this, [this] { m_configPage->SaveTemplate(); });
    connect(AddSpeedButton("sbOpenNastr", QStringLiteral("Открыть шаблон настроек параметров"), ToolIcon(ToolGlyph::OpenTemplate)),
            &QToolButton::clicked, this, [this] { m_paramTemplates->OpenTemplate(); });
    connect(AddSpeedButton("sbSaveNastr", QStringLiteral("Сохранить шаблон настроек параметров"), ToolIcon(ToolGlyph::SaveTemplate)),
            &QToolButton::clicked, this, [this] { m_paramTemplates->SaveTemplate(); });
    QToolButton* saveTerm = AddSpeedButton("sbSaveTerm", QStringLiteral("Сохранить содержимое окна терминала в файл"),
                                           ToolIcon(ToolGlyph::SaveTerminal));
    QToolButton* clearTerm = AddSpeedButton("sbClearTerm", QStringLiteral("Очистить содержимое окна терминала"),
                                            ToolIcon(ToolGlyph::ClearTerminal));
    row->addStretch(1);

    m_languagePanel = new LanguagePanel(m_toolBar);
    row->addWidget(m_languagePanel);
    m_languageMenu = new QMenu(this);
    m_languageMenu->setObjectName(QStringLiteral("pmLng"));
    m_languageGroup = new QActionGroup(m_languageMenu);
    m_languageGroup->setExclusive(true);
    connect(m_languagePanel, &LanguagePanel::Clicked, this,
            [this](Qt::MouseButton button) { m_language.LanguagePanelClick(button); });

    central.layout()->addWidget(m_toolBar);
    // The terminal buttons act on the terminal page, built next.
    connect(saveTerm, &QToolButton::clicked, this, [this] { m_terminal->SaveLog(); });
    connect(clearTerm, &QToolButton::clicked, this, [this] { m_terminal->ClearLog(); });
}

void TForm1::BuildPages(QWidget& central)
{
    m_pages = new QTabWidget(&central);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // The pages without a frame of their own around them: every control on
    // a page has its own, and the frame's shaded lines, drawn again each
    // time a job gives the pages back, cost more than all the rest of the
    // page but its list.
    m_pages->setDocumentMode(true);
    // The parameter list lives on this page.
    m_configPage = new ConfigPage(*m_session, *this, m_pages);
    m_configPage->SetTemplatesDir(ConfigTemplatesDir());
    QWidget* config = m_configPage;
    m_paramsPage = new ParamsPage(*m_session, *this, m_pages);
    QWidget* params = m_paramsPage;
    m_terminal = new TerminalPage(m_session->Engine(), m_pages);
    m_pages->addTab(config, config->windowTitle());
    m_pages->addTab(params, params->windowTitle());
    m_pages->addTab(m_terminal, m_terminal->windowTitle());
    central.layout()->addWidget(m_pages);
    connect(m_pages, &QTabWidget::currentChanged, this, &TForm1::OnPageChanged);
    connect(m_configPage, &ConfigPage::ConfigStateChanged, this, &TForm1::OnConfigStateChanged);
}

void TForm1::BuildProgressPanel(QWidget& central)
{
    // Floats over the pages, centred; not part of the layout.
    m_progressPanel = new QFrame(&central);
    m_progressPanel->setObjectName(QStringLiteral("pProgress"));
    m_progressPanel->setFrameShape(QFrame::Panel);
    m_progressPanel->setFrameShadow(QFrame::Raised);
    m_progressPanel->setAutoFillBackground(true);
    m_progressPanel->setFixedSize(382, 79);
    m_progressLabel = new QLabel(QStringLiteral("Прогресс..."), m_progressPanel);
    m_progressLabel->setObjectName(QStringLiteral("lProgress"));
    m_gauge = new QProgressBar(m_progressPanel);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    auto* cancel = new QPushButton(QStringLiteral("Прервать"), m_progressPanel);
    cancel->setObjectName(QStringLiteral("bCancel"));
    auto* layout = new QVBoxLayout(m_progressPanel);
    layout->addWidget(m_progressLabel);
    auto* row = new QHBoxLayout;
    row->addWidget(m_gauge, 1);
    row->addWidget(cancel);
    layout->addLayout(row);
    m_progressPanel->hide();
    connect(cancel, &QPushButton::clicked, this, [this] { m_jobCancel.Request(); });
    // Esc stops a long operation as Cancel does. The key is taken only while
    // the panel shows: otherwise Esc belongs to the editors and dialogs.
    m_cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelKey->setContext(Qt::WindowShortcut);
    m_cancelKey->setEnabled(false);
    connect(m_cancelKey, &QShortcut::activated, cancel, &QPushButton::click);
    m_inputHold = InputHold(*this, *m_progressPanel, *m_cancelKey);
}

void TForm1::LoadSettings()
{
    QSettings store(Organisation, Application);
    m_session->LoadSettings(store);
    // The first start proposes a port that is there.
    if (!store.contains(QStringLiteral("ComPort/Port")))
        m_session->SetPortName(FirstStartPortName(SerialPort::PortNames()));
    m_storedPortName = m_session->CurrentPort().Settings().Port;
    m_language.SetLanguageFile(store.value(QStringLiteral("Language")).toString());
}

void TForm1::RestoreLayout()
{
    // Where the engineer left the window, its split and its columns. A
    // place no screen shows now is moved back onto one.
    const QSettings store(Organisation, Application);
    // A place kept is taken as it was (the store knows the screen it was
    // left on); the size a first start proposes is fitted to the screen.
    if (const QByteArray geometry = store.value(GeometryKey).toByteArray(); !geometry.isEmpty())
        m_fittedOnScreen = restoreGeometry(geometry);
    m_paramsPage->RestoreLayout(store);
}

void TForm1::SaveSettings() const
{
    QSettings store(Organisation, Application);
    PortSettings settings = m_session->CurrentPort().Settings();
    // The in-process controller is offered by --demo only; the next plain
    // start keeps the serial port it had.
    if (settings.Port == DemoPortName() && m_options.Demo)
        settings.Port = m_storedPortName == DemoPortName() || m_storedPortName.isEmpty() ? PortSettings().Port
                                                                                           : m_storedPortName;
    SavePortSettings(settings, store);
    store.setValue(QStringLiteral("Language"), m_language.LanguageFile());
    store.setValue(QStringLiteral("Echo"), m_session->Engine().EchoEnabled ? 1 : 0);
    store.setValue(GeometryKey, saveGeometry());
    m_paramsPage->SaveLayout(store);
    store.sync();
    if (store.status() != QSettings::NoError)
        ShowError(FormatMessage(OwnMessage(603), FileFailure(store.fileName(), OwnMessage(604))));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (Busy()) {
        event->ignore();
        if (m_closeWhenIdle)
            return; // the window closes once the operation has ended
        // A write stopped halfway leaves the controller half written: the
        // engineer decides, and sees what was written before the window
        // goes. A read may stop at once.
        if (m_writeDepth > 0) {
            if (!AskYesNo(OwnMessage(830)))
                return;
            m_stopAndClose = true;
        }
        // The operation ends at its next step; the window closes then.
        m_jobCancel.Request();
        m_closeWhenIdle = true;
        return;
    }
    // A write stopped for closing leaves the edits after its step unwritten:
    // they are asked about as at any close (the stop itself was answered).
    m_stopAndClose = false;
    if (!ConfirmUnwrittenWork()) {
        event->ignore();
        return;
    }
    SaveSettings();
    event->accept();
}

bool TForm1::ConfirmUnwrittenWork()
{
    m_configPage->FinishCellEdit();
    const int params = m_paramsPage->UnwrittenChanges();
    const int config = m_configPage->UnwrittenChanges();
    if (params + config == 0)
        return true;
    const MsgButton answer = MessageDialog(FormatMessage(OwnMessage(831), params + config, params, config),
                                           MsgKind::Confirmation, MsgButton::Yes | MsgButton::No | MsgButton::Cancel,
                                           {OwnMessage(833), OwnMessage(834), LangString(93)}, MsgButton::Cancel);
    if (answer == MsgButton::No)
        return true;
    if (answer != MsgButton::Yes)
        return false;
    // Each write shows its own outcome; the window stays when one of them
    // did not write everything.
    if (params > 0) {
        m_pages->setCurrentWidget(m_paramsPage);
        if (!m_paramsPage->WriteAllParams())
            return false;
    }
    if (config > 0) {
        m_pages->setCurrentWidget(m_configPage);
        if (!m_configPage->WriteConfig())
            return false;
    }
    return true;
}

void TForm1::SetBusy(bool busy)
{
    m_busyDepth = qMax(0, m_busyDepth + (busy ? 1 : -1));
    const bool idle = m_busyDepth == 0;
    if (busy && m_busyDepth > 1)
        return;
    // The hold is the filter: from here on no input reaches the window but
    // its progress panel's. Nothing else of the window changes, so the job's
    // first request goes out at once.
    if (!idle) {
        qApp->installEventFilter(this);
        return;
    }
    qApp->removeEventFilter(this);
    // A display never shown served no event: nobody saw the window other
    // than it is.
    m_panelDue = false;
    m_progressWindowDue = false;
    m_eventsDue = false;
    if (m_closeWhenIdle) {
        m_closeWhenIdle = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TForm1::ShowDueDisplay()
{
    if (m_progressWindowDue) {
        m_progressWindowDue = false;
        m_progressWindow->show();
    }
    if (!m_panelDue)
        return;
    m_panelDue = false;
    m_progressPanel->raise();
    m_progressPanel->show();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application while a job holds the window: no event
    // reaches any window of it before the progress display is up, and no
    // input reaches the held window but the panel's.
    ShowDueDisplay();
    if (m_inputHold.Swallows(watched, *event)) {
        // A key kept from its widget still reaches the Esc of the job.
        if (event->type() == QEvent::ShortcutOverride)
            event->ignore();
        else
            event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_fittedOnScreen) {
        m_fittedOnScreen = true;
        FitOnScreen();
    }
    if (!m_portDialogShownAtStart && m_options.OpenPortDialogAtStart) {
        m_portDialogShownAtStart = true;
        m_portDialogTimer->start();
    }
}

void TForm1::FitOnScreen()
{
    // The size the window starts with (or was left at) may not fit a small
    // screen or one at a large scale: it is made to fit, frame and all.
    const QScreen* shown = screen();
    if (!shown)
        return;
    const QRect room = shown->availableGeometry();
    const QRect frame = frameGeometry();
    const QSize margins = frame.size() - size();
    const QSize fit = size().boundedTo(room.size() - margins).expandedTo(minimumSize());
    if (fit != size())
        resize(fit);
    QRect placed = frameGeometry();
    placed.moveLeft(qBound(room.left(), placed.left(), qMax(room.left(), room.right() - placed.width() + 1)));
    placed.moveTop(qBound(room.top(), placed.top(), qMax(room.top(), room.bottom() - placed.height() + 1)));
    if (placed.topLeft() != frameGeometry().topLeft())
        move(placed.topLeft());
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (QWidget* parent = m_progressPanel->parentWidget())
        m_progressPanel->move((parent->width() - m_progressPanel->width()) / 2,
                              (parent->height() - m_progressPanel->height()) / 2);
    HideParamEditors();
}

QString TForm1::ParamTemplatesPath() const
{
    return QDir(m_options.DataDir).filePath(QStringLiteral("ParamTemplates.ini"));
}

QString TForm1::ConfigTemplatesDir() const
{
    return QDir(m_options.DataDir).filePath(QStringLiteral("ConfigTemplates")) + QLatin1Char('/');
}

template <typename T>
T* TForm1::Control(const char* name) const
{
    // Looked up on this window's own pages, tool bar and menus, never in the
    // dialogs it owns (they reuse some names).
    if constexpr (std::is_same_v<T, QAction>) {
        return menuBar()->findChild<QAction*>(QLatin1String(name));
    } else {
        return centralWidget()->findChild<T*>(QLatin1String(name));
    }
}

std::vector<TForm1::PortControl> TForm1::FindPortControls() const
{
    std::vector<PortControl> found;
    const auto add = [&](const char* name, bool needsGrid) {
        found.push_back({Control<QWidget>(name), Control<QAction>(name), needsGrid});
    };
    for (const char* name : PortControls)
        add(name, false);
    for (const char* name : PortAndGridControls)
        add(name, true);
    return found;
}

void TForm1::UpdatePortControls()
{
    const bool open = m_session->CurrentPort().Connected();
    // The grid's own state, not its page's.
    const bool gridEnabled = m_configPage && m_configPage->GridEnabled();
    // Until the window is built they are looked up by name each time.
    std::vector<PortControl> found;
    if (m_portControls.empty())
        found = FindPortControls();
    const std::vector<PortControl>& controls = m_portControls.empty() ? found : m_portControls;
    for (const PortControl& control : controls) {
        const bool enabled = open && (!control.NeedsGrid || gridEnabled);
        if (control.Widget)
            control.Widget->setEnabled(enabled);
        if (control.Action)
            control.Action->setEnabled(enabled);
    }
}

void TForm1::OnPortStateChanged()
{
    m_session->Commands().PasswordUnconfirmed();
    m_portButton->setIcon(PortIcon(m_session->CurrentPort().Connected()));
    UpdatePortControls();
    UpdatePortField();
}

void TForm1::UpdatePortField()
{
    const Port& port = m_session->CurrentPort();
    const QString name = port.Settings().Port;
    UpdateTitle();
    if (!port.Connected())
        m_portField->setText(LangString(111));
    else if (name == DemoPortName() || !port.AppliesLineSettings())
        // A raw device server's line runs at the server's rate, not ours.
        m_portField->setText(name);
    else
        m_portField->setText(QStringLiteral("%1, %2").arg(name).arg(port.Settings().BaudRate));
}

void TForm1::UpdateTitle()
{
    const Port& port = m_session->CurrentPort();
    // A line behind a device server is named in the title: the engineer sees
    // which station's controller the window talks to.
    m_shownTitle = port.Connected() && IsNetworkPortName(port.Settings().Port)
                       ? m_caption + QStringLiteral(" \u2014 ") + port.Settings().Port
                       : m_caption;
    if (windowTitle() != m_shownTitle)
        setWindowTitle(m_shownTitle);
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange && windowTitle() != m_shownTitle) {
        m_caption = windowTitle();
        UpdateTitle();
    }
}

void TForm1::LoadQtTranslations()
{
    // Qt's own dialogs and edit menus in the language of the language file,
    // where the system has Qt's translations for it.
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
        m_qtTranslator = nullptr;
    }
    const QString code = m_languagePanel->text().trimmed().toLower();
    if (code.isEmpty() || code == QLatin1String("en"))
        return;
    auto* translator = new QTranslator(this);
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    m_qtTranslator = translator;
}

QString TForm1::AboutText() const
{
    return QStringList {
        m_caption,
        FormatMessage(OwnMessage(315), QStringLiteral(NM40_VERSION)),
        QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
        OwnMessage(316),
    }.join(QLatin1Char('\n'));
}

void TForm1::ShowAbout()
{
    ShowInfo(AboutText());
}

void TForm1::OnConfigStateChanged()
{
    if (QToolButton* saveTemplate = m_speedButtons.value(QStringLiteral("sbSaveTempl")))
        saveTemplate->setEnabled(m_configPage->GridEnabled());
    UpdatePortControls();
}

void TForm1::OnPageChanged(int index)
{
    for (int page = 0; page < 3; ++page)
        for (const char* name : PageButtons[page])
            if (QToolButton* button = m_speedButtons.value(QLatin1String(name)))
                button->setVisible(page == index);
}

void TForm1::FillLanguageMenu()
{
    m_languageMenu->clear();
    const QList<QAction*> old = m_languageGroup->actions();
    for (QAction* action : old) {
        m_languageGroup->removeAction(action);
        action->deleteLater();
    }
    const QList<LanguageItem>& items = m_language.Items();
    for (int i = 0; i < items.size(); ++i) {
        auto* action = new QAction(items[i].DisplayName, m_languageMenu);
        action->setCheckable(true);
        action->setToolTip(items[i].FileName);
        action->setChecked(i == m_language.CheckedIndex());
        m_languageGroup->addAction(action);
        m_languageMenu->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { m_language.SelectLanguage(i); });
    }
    m_languagePanel->setVisible(m_language.LanguageFilesFound());
}

void TForm1::OnLanguageApplied()
{
    const QList<QAction*> actions = m_languageGroup->actions();
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i == m_language.CheckedIndex());
    ApplyFixedTexts();
    LoadQtTranslations();
    UpdatePortField();
    if (m_portDialog)
        m_portDialog->UpdateButton();
    // The parameter list is refilled from the rebuilt catalogue: its rows
    // carry catalogue indexes, and its texts are the language's; the values
    // read and the edits not yet written stay.
    HideParamEditors();
    m_paramsPage->SetHelpLanguage(m_languagePanel->text());
    m_paramsPage->ApplyTexts();
    m_paramsPage->RefillAfterLanguageSwitch();
    m_terminal->ApplyTexts();
    // The status line's message, when it is one of the table's, is said in
    // the new language; one made of a message and its details stays.
    if (const int number = std::exchange(m_statusMessage, 0); number > 0)
        if (const QString text = OwnMessage(number); !text.isEmpty())
            m_status->ReplaceText(text);
}

int TForm1::StatusMessageNumber() const
{
    const QString shown = m_status->Text();
    if (shown.isEmpty())
        return 0;
    for (const TextTable::Line& line : LangTable().Lines()) {
        if (line.second != shown || !line.first.startsWith(QLatin1Char('S'), Qt::CaseInsensitive))
            continue;
        bool number = false;
        const int n = line.first.mid(1).toInt(&number);
        if (number && n > 0)
            return n;
    }
    for (const int n : OwnMessageNumbers())
        if (OwnMessage(n) == shown)
            return n;
    return 0;
}

void TForm1::ShowStatus(const QString& text, const QColor& colour, bool autoClear)
{
    m_status->ShowStatus(text, colour, autoClear);
}

void TForm1::SetProgressRange(int maximum, const QString& text)
{
    QProgressBar& gauge = m_progressWindowMode ? m_progressWindow->Gauge() : *m_gauge;
    QLabel& label = m_progressWindowMode ? m_progressWindow->Label() : *m_progressLabel;
    // A range of 0 (a controller without hoses) is a step with nothing to
    // do: a full bar, not the endless busy indicator. The new step shows
    // with the window's next events, at most EventsEveryMs on: asking for
    // them at once would lay out and paint the display a second time for
    // every step of a job (an image has a dozen). The gauge would paint
    // itself before.
    gauge.setUpdatesEnabled(false);
    if (maximum <= 0) {
        gauge.setRange(0, 1);
        gauge.setValue(1);
    } else {
        gauge.setRange(0, maximum);
        gauge.setValue(0);
    }
    gauge.setUpdatesEnabled(true);
    label.setText(text);
}

bool TForm1::ReportProgress(int position, const QString& text)
{
    QProgressBar& gauge = m_progressWindowMode ? m_progressWindow->Gauge() : *m_gauge;
    QLabel& label = m_progressWindowMode ? m_progressWindow->Label() : *m_progressLabel;
    if (!text.isEmpty())
        label.setText(text);
    // Events asked for a whole interval ago and still not run: no exchange
    // came to run them, so they run now.
    if (m_eventsDue && m_dueSince.hasExpired(EventsEveryMs))
        RunDueEvents();
    const int value = qBound(gauge.minimum(), qMax(0, position), gauge.maximum());
    // The gauge (which paints itself at once on every new value) and the
    // pending events (the repaint, the Cancel button) are asked for at most
    // every EventsEveryMs, and at the last step: on a fast line a step takes
    // a few milliseconds, and painting after each would cost more than the
    // line.
    if (m_sinceEvents.isValid() && !m_sinceEvents.hasExpired(EventsEveryMs) && value < gauge.maximum())
        return true;
    // The gauge would paint itself at once and the rows it stands for
    // again in the events: one paint for both.
    gauge.setUpdatesEnabled(false);
    gauge.setValue(value);
    gauge.setUpdatesEnabled(true);
    ServeEventsSoon();
    m_sinceEvents.start();
    return true;
}

void TForm1::ServeEventsSoon()
{
    if (m_eventsDue)
        return;
    m_eventsDue = true;
    m_dueSince.start();
    // Without a job holding the window no exchange runs them: now.
    if (!Busy())
        RunDueEvents();
}

bool TForm1::ServeDueEvents()
{
    // Only while a job holds the window: nothing the events run can then
    // start another exchange inside this one.
    if (!m_eventsDue || !Busy())
        return false;
    RunDueEvents();
    return true;
}

void TForm1::RunDueEvents()
{
    m_eventsDue = false;
    ShowDueDisplay();
    QApplication::processEvents();
}

void TForm1::ShowProgressPanel()
{
    m_jobCancel.Reset();
    m_sinceEvents.invalidate();
    m_cancelKey->setEnabled(true);
    // A job's panel shows as the window serves its next event, not before
    // the job's first request.
    if (Busy()) {
        m_panelDue = true;
        return;
    }
    m_progressPanel->raise();
    m_progressPanel->show();
}

void TForm1::HideProgressPanel()
{
    m_cancelKey->setEnabled(false);
    m_panelDue = false;
    m_progressPanel->hide();
}

void TForm1::HideParamEditors()
{
    bool wasVisible = false;
    for (const char* name : {"cbParam", "eParam", "meParam"}) {
        if (auto* editor = Control<QWidget>(name); editor && editor->isVisible()) {
            wasVisible = true;
            editor->hide();
        }
    }
    if (auto* list = Control<QWidget>("ListView1"); wasVisible && list && list->isEnabled() && list->isVisible())
        list->setFocus();
}

void TForm1::OpenProgressWindow(const QString& title)
{
    // A Cancel left over from an earlier operation does not stop this one.
    m_jobCancel.Reset();
    m_sinceEvents.invalidate();
    m_progressWindow->setWindowTitle(title);
    m_progressWindow->Label().setText(LangString(185));
    m_progressWindow->Gauge().setValue(0);
    // Shown, not made modal: a modal window would swallow the main window's
    // close box and Alt+F4, which stop an image job as they stop any other.
    // The main window is held by the job meanwhile (SetBusy). A job's window
    // shows as the window serves its next event, as the panel does: making
    // a window takes longer than the job's first request.
    m_progressWindowMode = true;
    if (Busy()) {
        m_progressWindowDue = true;
        return;
    }
    m_progressWindow->show();
}

void TForm1::CloseProgressWindow()
{
    m_progressWindowMode = false;
    m_progressWindowDue = false;
    m_progressWindow->Finish();
}

void TForm1::PostConfigReread()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto* read = Control<QAbstractButton>("bbReadConfig"); read && read->isEnabled() && !Busy())
                read->click();
        },
        Qt::QueuedConnection);
}

void TForm1::UpdatePasswordGlyph()
{
    const PasswordState state = m_session->Commands().WritePasswordState();
    m_passwordButton->setIcon(PasswordIcon(state));
    m_passwordButton->setProperty("passwordEntered", state != PasswordState::None);
    m_passwordButton->setProperty("passwordState", int(state));
}

void TForm1::EnterPassword()
{
    QString text = m_session->Commands().WritePassword();
    // After the controller refused the password the entry says why it asks.
    const QString prompt = m_session->Commands().PasswordRefused() ? OwnMessage(790) : LangString(46);
    if (InputDialog(LangString(45), prompt, text, true)) {
        const PasswordEntry entry = m_session->Commands().EnterWritePassword(text);
        if (entry == PasswordEntry::TooLong || entry == PasswordEntry::BadCharacter)
            ShowWarning(PasswordRefusal(text));
    }
    UpdatePasswordGlyph();
}

void TForm1::SendInterfaceMode()
{
    // The controller stops answering on this line: asked first, with how
    // to bring it back.
    if (!AskYesNo(OwnMessage(852), MsgKind::Warning))
        return;
    const ExchangeResult result = m_session->Commands().SendInterfaceModeCommand();
    if (result == Results::Ok)
        ShowStatus(LangString(44), StatusColour::Info, true);
    else
        ShowStatus(m_session->Commands().ResultText(result), StatusColour::Error, true);
}

void TForm1::OpenHelp()
{
    // The user guide of the window's language opens in the desktop's browser.
    const QString guide = UserGuideFile(m_options.ProgramDir, m_languagePanel->text());
    if (guide.isEmpty()) {
        ShowWarning(FormatMessage(OwnMessage(735), QDir::toNativeSeparators(
                                                       ExpectedUserGuideFile(m_options.ProgramDir, m_languagePanel->text()))));
        return;
    }
    OpenOnDesktop(guide);
}

void TForm1::OpenPortDialog()
{
    m_portDialogTimer->stop();
    if (m_portDialog->isVisible())
        return;
    m_portDialog->Refresh();
    m_portDialog->open();
    m_portDialog->move(geometry().center() - m_portDialog->rect().center());
}

void TForm1::OpenRandomParam()
{
    if (!m_session->CurrentPort().Connected())
        return;
    m_randomParam->open();
}

void TForm1::OpenToolDialog(QDialog& dialog)
{
    if (dialog.isVisible())
        return;
    dialog.open();
    dialog.move(geometry().center() - dialog.rect().center());
}

void TForm1::OpenSums()
{
    OpenToolDialog(*m_sums);
}

void TForm1::OpenComSettings()
{
    m_comSettings->Fill(m_session->CurrentPort().Settings(), m_session->Engine().EchoEnabled);
    m_comSettings->open();
}

void TForm1::OnFatalReport(const QString& report)
{
    // A controller in trouble: whatever runs stops at its next step.
    if (Busy())
        m_jobCancel.Request();
    m_fatal->ShowReport(m_caption, report);
}
