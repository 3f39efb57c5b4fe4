/*
 * Builds the totalizer dialog: a caption row and column around a side-by-slot grid, a legend, the
 * read and save buttons, and a progress panel that floats over the grid. ReadSums decides whether
 * the configuration must be read first, shows the panel and hands ReadRun to the window job
 * runner, which drives the gauge and which Cancel and Escape ask to stop; the completion callback
 * hides the panel and repaints the grid from m_table. SaveTable writes the same table to CSV with
 * the decimal point the grid shows. QualityColour gives both the cell backgrounds and the legend
 * swatches.
 */
#include "ui/service/sums_dialog.h"

#include "base/lang_table.h"
#include "base/own_messages.h"
#include "config/config_io.h"
#include "link/commands.h"
#include "session/session.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/job_runner.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shell_services.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel* Swatch(QWidget* parent, const QColor& colour)
{
    auto* swatch = new QLabel(parent);
    swatch->setFixedSize(16, 16);
    swatch->setFrameShape(QFrame::Box);
    swatch->setAutoFillBackground(true);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour);
    swatch->setPalette(palette);
    return swatch;
}
} // namespace

QColor TfSums::QualityColour(CellQuality quality)
{
    switch (quality) {
    case CellQuality::Valid: return Qt::white;
    case CellQuality::NotValid: return QColor(255, 255, 0);
    case CellQuality::Error: return QColor(255, 0, 0);
    case CellQuality::Pending: break;
    }
    // Pending, and any value outside the enum, falls through to the button face colour, the same
    // as the caption cells.
    return QApplication::palette().color(QPalette::Button);
}

TfSums::TfSums(Session& session, ShellServices& shell, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_shell(shell)
    , m_grid(new QTableWidget(SideCountMax + 1, SlotsPerSide + 1, this))
    , m_read(new QPushButton(QStringLiteral("Считать"), this))
    , m_save(new QToolButton(this))
    , m_progressPanel(new QFrame(this))
    , m_gauge(new QProgressBar(m_progressPanel))
    , m_progressLabel(new QLabel(QStringLiteral("Чтение суммарных счетчиков..."), m_progressPanel))
{
    setObjectName(QStringLiteral("fSums"));
    setWindowTitle(QStringLiteral("Суммарные счетчики (в литрах)"));
    setModal(true);
    setSizeGripEnabled(true);
    setMinimumSize(611, 400);
    resize(611, 400);

    m_grid->setObjectName(QStringLiteral("StringGrid1"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int row = 0; row <= SideCountMax; ++row)
        for (int column = 0; column <= SlotsPerSide; ++column) {
            // Every cell gets an item now, so each later item(row, column) call finds one.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            item->setForeground(Qt::black);
            m_grid->setItem(row, column, item);
        }
    // The captions keep their width; the data columns share the rest
    // equally, and the rows the height.
    m_grid->setColumnWidth(0, 80);
    // The mode for all sections comes first and the one for column 0 after it; in the other order
    // the general call would make column 0 stretch too.
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Stretched rows still keep at least 18 pixels each.
    m_grid->verticalHeader()->setMinimumSectionSize(18);

    m_read->setObjectName(QStringLiteral("bReadSums"));
    m_read->setDefault(true); // Enter reads
    m_save->setObjectName(QStringLiteral("sbSave"));
    m_save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_save->setToolTip(QStringLiteral("Сохранить"));
    m_save->setAutoRaise(true);

    auto* legend = new QHBoxLayout;
    const struct { CellQuality Quality; const char* Name; const char* Text; } legendRows[] = {
        {CellQuality::Valid, "lValid", "- данные достоверны"},
        {CellQuality::NotValid, "lNotValid", "- данные недостоверны"},
        {CellQuality::Error, "lError", "- ошибка"},
    };
    for (const auto& row : legendRows) {
        // The swatches take their colours from QualityColour, so the legend matches the cells.
        legend->addWidget(Swatch(this, QualityColour(row.Quality)));
        auto* label = new QLabel(QString::fromUtf8(row.Text), this);
        label->setObjectName(QLatin1String(row.Name));
        legend->addWidget(label);
        legend->addSpacing(12);
    }
    legend->addStretch(1);
    legend->addWidget(m_save);
    legend->addWidget(m_read);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(legend);

    // Floats over the grid, centred, while a run goes.
    m_progressPanel->setObjectName(QStringLiteral("pProgress"));
    m_progressPanel->setFrameShape(QFrame::Panel);
    m_progressPanel->setFrameShadow(QFrame::Raised);
    m_progressPanel->setAutoFillBackground(true);
    m_progressPanel->setFixedSize(382, 79);
    m_progressLabel->setObjectName(QStringLiteral("lProgress"));
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    auto* cancel = new QPushButton(QStringLiteral("Прервать"), m_progressPanel);
    cancel->setObjectName(QStringLiteral("bCancel"));
    auto* panelLayout = new QVBoxLayout(m_progressPanel);
    panelLayout->addWidget(m_progressLabel);
    auto* gaugeRow = new QHBoxLayout;
    gaugeRow->addWidget(m_gauge, 1);
    gaugeRow->addWidget(cancel);
    panelLayout->addLayout(gaugeRow);
    // Hidden until a read starts; it is in no layout, so its position is set by hand.
    m_progressPanel->hide();

    connect(m_read, &QPushButton::clicked, this, &TfSums::ReadSums);
    connect(m_save, &QToolButton::clicked, this, &TfSums::SaveTable);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_running)
            m_shell.JobCancel().Request();
    });
    // Captions first, then the cells from m_table as it stands.
    UpdateCaptions();
    UpdateGrid();
}

void TfSums::UpdateCaptions()
{
    for (int slot = 1; slot <= SlotsPerSide; ++slot)
        m_grid->item(0, slot)->setText(LangString(4) + QLatin1Char(' ') + QString::number(slot));
    for (int side = 1; side <= SideCountMax; ++side)
        m_grid->item(side, 0)->setText(LangString(2) + QLatin1Char(' ') + QString::number(side));
    const QColor face = QApplication::palette().color(QPalette::Button);
    // The corner cell (0, 0) gets the face colour but no text.
    for (int i = 0; i <= SideCountMax; ++i)
        m_grid->item(i, 0)->setBackground(face);
    for (int i = 0; i <= SlotsPerSide; ++i)
        m_grid->item(0, i)->setBackground(face);
}

void TfSums::UpdateGrid()
{
    // The system decimal point, the same one SaveTable writes into the CSV.
    const QString point = QLocale::system().decimalPoint();
    for (int side = 1; side <= SideCountMax; ++side)
        for (int slot = 1; slot <= SlotsPerSide; ++slot) {
            const TotalizerCell& cell = m_table.At(side, slot);
            QTableWidgetItem* item = m_grid->item(side, slot);
            item->setText(CellText(cell, point));
            // Each cell's background follows its quality through QualityColour.
            item->setBackground(QualityColour(Quality(cell)));
        }
}

void TfSums::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Re-centred on each resize: at 611 by 400 the 382 by 79 panel goes to (114, 160), the halves
    // rounded down.
    m_progressPanel->move((width() - m_progressPanel->width()) / 2, (height() - m_progressPanel->height()) / 2);
}

void TfSums::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    UpdateCaptions(); // the language may have changed since
}

void TfSums::reject()
{
    // Escape or the close box while reading cancel the run; the dialog
    // stays until it has ended.
    if (m_running) {
        m_shell.JobCancel().Request();
        return;
    }
    QDialog::reject();
}

void TfSums::ReadSums()
{
    if (m_running)
        return;
    // Before any configuration read the hoses to read are unknown: the
    // configuration is read first, as the window's read button does.
    const bool readConfig = m_configKnown && !m_configKnown();
    // readConfig is true only when the known-hook is set and reports no configuration, so without
    // hooks the port is not checked here; when it is true and the port is closed, warning 859 is
    // shown and nothing starts.
    if (readConfig && !m_session.CurrentPort().Connected()) {
        ShowWarning(OwnMessage(859));
        return;
    }
    // From here reject and the panel's Cancel turn into cancel requests instead of closing.
    m_running = true;
    m_read->setEnabled(false);
    m_save->setEnabled(false);
    // The gauge starts at 0 on each run.
    m_gauge->setValue(0);
    m_progressPanel->move((width() - m_progressPanel->width()) / 2, (height() - m_progressPanel->height()) / 2);
    // Raised so it stays above the grid, which is laid out after it.
    m_progressPanel->raise();
    m_progressPanel->show();
    // The dialog's own gauge shows the run; the window's runner holds the
    // window (its token stops the run: the panel's Cancel, Esc, a close, a
    // critical-error report) and shows the outcome once the table is filled.
    GaugeProgress display(m_shell, *m_gauge, m_progressLabel);
    const WindowJobOptions options {.Where = WindowJobOptions::Display::Own,
                              .OwnDisplay = &display,
                              .Info = OutcomeShown::InfoBox,
                              .Warning = OutcomeShown::WarningBox,
                              .Error = OutcomeShown::ErrorBox};
    RunWindowJob(
        m_shell, m_session, options, [&](const JobContext& context) { return ReadRun(context, readConfig); },
        [this](const JobOutcome&) {
            m_progressPanel->hide();
            m_read->setEnabled(true);
            m_save->setEnabled(true);
            m_running = false;
            // The table filled before the dialog repaints: one paint shows
            // the dialog free again with what was read.
            UpdateGrid();
        });
}

JobOutcome TfSums::ReadRun(const JobContext& context, bool readConfig)
{
    // The job gets the run's context and the session's last known sides.
    TotalizersJob job {context, m_session.LastKnownSides};
    job.ReadConfigurationFirst = readConfig;
    // Passes whether the configuration read succeeded to the window's hook when one is set;
    // without it the flag goes nowhere.
    job.ConfigurationRead = [this](bool read) {
        if (m_configRead)
            m_configRead(read);
    };
    // Given the session's current configuration and m_table; the readings land in the table, and
    // the returned outcome carries only what the user is told.
    return ReadConfigurationAndTotalizers(job, m_session.CurrentConfig, m_table);
}

void TfSums::SaveTable()
{
    FileDialogRequest request;
    request.DialogMode = FileDialogRequest::Mode::Save;
    request.ObjectName = QStringLiteral("SaveDialog1");
    request.Title = windowTitle();
    request.Filter = QStringLiteral("CSV-файлы (*.csv)");
    request.DefaultSuffix = QStringLiteral("csv");
    const std::optional<QString> path = ChooseSaveFile(request);
    // Without a chosen path nothing is saved.
    if (!path)
        return;
    // Saved with the same system decimal point as the grid; a failure shows its message in an
    // error box.
    if (const FileOutcome saved = SaveTotalizersCsv(*path, m_table, QLocale::system().decimalPoint()); !saved.Ok())
        ShowError(saved.Message);
}
