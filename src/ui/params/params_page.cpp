#include "ui/params/params_page.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/rate_follow.h"
#include "link/readiness.h"
#include "params/param_catalogue.h"
#include "params/param_help.h"
#include "params/param_values.h"
#include "session/session.h"
#include "ui/common/in_place_editor.h"
#include "ui/common/job_runner.h"
#include "ui/common/laid_out_text_delegate.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/select_on_focus.h"
#include "ui/common/shell_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <iterator>
#include <utility>

namespace {
enum Column { ColNumber = 0, ColCode = 1, ColName = 2, ColValue = 3 };

// The help pane's note on editing a value from the keyboard.
constexpr int MsgEditKeysHint = 770;

// The changed mark: a small green dot in front of the row.
QIcon ChangedMarkIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 128, 0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(pixmap);
}

QColor StatusColourOf(StatusKind kind)
{
    switch (kind) {
    case StatusKind::Error:
        return StatusColour::Error;
    case StatusKind::Warning:
        return StatusColour::Warning;
    default:
        return StatusColour::Info;
    }
}
} // namespace

ParamListView::ParamListView(QWidget* parent)
    : QTreeWidget(parent)
{
}

void ParamListView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) {
        // The row under the pointer is the selected one, as with the left button.
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
            setCurrentItem(item);
        emit RightPressed(event->position().toPoint());
    }
}

void ParamListView::keyPressEvent(QKeyEvent* event)
{
    // The item views' convention for editing from the keyboard. Only keys
    // the list itself gets: an editor that leaves Enter to its parents does
    // not reopen itself.
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && window()->focusWidget() == this && (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        emit EditKeyPressed();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ParamListView::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    emit Resized();
}

ParamNumberEdit::ParamNumberEdit(bool numberKeys, QWidget* parent)
    : QLineEdit(parent)
    , m_numberKeys(numberKeys)
{
}

void ParamNumberEdit::keyPressEvent(QKeyEvent* event)
{
    if (!m_numberKeys || event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste)
        || event->text().isEmpty() || event->key() == Qt::Key_Backspace) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    if (text == QLatin1String(".")) {
        insert(QStringLiteral(","));
        return;
    }
    if (text.size() == 1 && (text[0].isDigit() || text[0] == QLatin1Char(',') || text[0] == QLatin1Char('-'))
        && text[0].unicode() < 128) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept(); // any other character is dropped
}

ParamsPage::ParamsPage(Session& session, ShellServices& shell, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_shell(shell)
    , m_list(new ParamListModel(this))
    , m_changedMark(ChangedMarkIcon())
{
    setObjectName(QStringLiteral("tsParams"));
    setWindowTitle(QStringLiteral("Параметры"));

    m_view = new ParamListView(this);
    m_view->setObjectName(QStringLiteral("ListView1"));
    m_view->setColumnCount(4);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAllColumnsShowFocus(true);
    m_view->setIconSize(QSize(16, 16));
    // The whole list is painted again each time a job gives the window back.
    m_view->setItemDelegate(new LaidOutTextDelegate(m_view));
    QHeaderView* header = m_view->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // The engineer may widen a column; the name takes what the others leave.
    header->setSectionResizeMode(ColNumber, QHeaderView::Interactive);
    header->setSectionResizeMode(ColCode, QHeaderView::Interactive);
    header->setSectionResizeMode(ColName, QHeaderView::Stretch);
    header->setSectionResizeMode(ColValue, QHeaderView::Interactive);
    header->resizeSection(ColNumber, 40);
    header->resizeSection(ColCode, 50);
    header->resizeSection(ColValue, 150);

    m_descr = new QTextEdit(this);
    m_descr->setObjectName(QStringLiteral("reDescr"));
    m_descr->setReadOnly(true);
    // Read-only: Tab passes it by; a click still lets the text be copied.
    m_descr->setFocusPolicy(Qt::ClickFocus);
    m_descr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_descr);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);

    m_sideLabel = new QLabel(QStringLiteral("Номер стороны"), this);
    m_sideLabel->setObjectName(QStringLiteral("Label1"));
    m_side = new QSpinBox(this);
    m_side->setObjectName(QStringLiteral("seSideNum"));
    m_side->setRange(1, 12);
    m_hoseLabel = new QLabel(QStringLiteral("Адрес рукава"), this);
    m_hoseLabel->setObjectName(QStringLiteral("Label2"));
    // Ctrl held with an arrow key or button steps by 10 (the spin box's own
    // step modifier), else by 1.
    m_hose = new QSpinBox(this);
    m_hose->setObjectName(QStringLiteral("seRKAddr"));
    m_hose->setRange(1, 127);
    m_lazy = new QCheckBox(QStringLiteral("Отложенная запись"), this);
    m_lazy->setObjectName(QStringLiteral("cbLazyWrite"));
    m_readAll = new QPushButton(QStringLiteral("Считать все"), this);
    m_readAll->setObjectName(QStringLiteral("bbReadAll"));
    m_writeAll = new QPushButton(QStringLiteral("Записать все"), this);
    m_writeAll->setObjectName(QStringLiteral("bbWriteAll"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_sideLabel);
    controls->addWidget(m_side);
    controls->addSpacing(12);
    controls->addWidget(m_hoseLabel);
    controls->addWidget(m_hose);
    controls->addSpacing(12);
    controls->addWidget(m_lazy);
    controls->addStretch(1);
    controls->addWidget(m_readAll);
    controls->addWidget(m_writeAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_splitter, 1);
    layout->addLayout(controls);

    // The in-place editors float over the value cell of the list.
    m_options = new QComboBox(m_view->viewport());
    m_options->setObjectName(QStringLiteral("cbParam"));
    m_options->setMaxVisibleItems(12);
    m_options->hide();
    m_number = new ParamNumberEdit(true, m_view->viewport());
    m_number->setObjectName(QStringLiteral("eParam"));
    m_number->hide();
    SelectTextOnFocus(*m_number);
    m_pair = new ParamNumberEdit(false, m_view->viewport());
    m_pair->setObjectName(QStringLiteral("meParam"));
    m_pair->setInputMask(QStringLiteral("0 / 0; "));
    m_pair->hide();
    SelectTextOnFocus(*m_pair);

    connect(m_list, &ParamListModel::RowsReset, this, [this] {
        m_view->clear();
        for (int row = 0; row < m_list->RowCount(); ++row) {
            auto* item = new QTreeWidgetItem(m_view);
            item->setTextAlignment(ColCode, Qt::AlignCenter);
            item->setTextAlignment(ColValue, Qt::AlignCenter);
            UpdateRow(row);
        }
    });
    connect(m_list, &ParamListModel::RowChanged, this, &ParamsPage::OnRowChanged);
    connect(m_view, &QTreeWidget::currentItemChanged, this, &ParamsPage::RowSelected);
    connect(m_view, &ParamListView::RightPressed, this, &ParamsPage::RightPressed);
    connect(m_view, &ParamListView::EditKeyPressed, this, &ParamsPage::OpenEditor);
    connect(m_view, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        m_view->setCurrentItem(item);
        ReadSelectedParam();
    });
    connect(m_view, &ParamListView::Resized, this, [this] {
        if (m_options->isVisible() && m_editRow >= 0)
            m_options->setGeometry(EditorRect(m_editRow));
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_shell.HideParamEditors(); });
    connect(m_readAll, &QPushButton::clicked, this, &ParamsPage::ReadAllParams);
    connect(m_writeAll, &QPushButton::clicked, this, &ParamsPage::ConfirmWriteAll);
    // Enter commits a number or a digit pair, choosing an item commits an
    // option; Escape and leaving an editor only hide it (a commit under way
    // hides it itself when it ends).
    auto* numberKeys = new InPlaceEditorKeys(*m_number);
    auto* pairKeys = new InPlaceEditorKeys(*m_pair);
    auto* optionKeys = new InPlaceEditorKeys(*m_options, InPlaceEditorKeys::EnterKey::LeftToEditor);
    connect(numberKeys, &InPlaceEditorKeys::Accepted, this, &ParamsPage::CommitNumber);
    connect(pairKeys, &InPlaceEditorKeys::Accepted, this, &ParamsPage::CommitDigitPair);
    connect(m_options, &QComboBox::activated, this, &ParamsPage::CommitOption);
    for (InPlaceEditorKeys* keys : {numberKeys, pairKeys, optionKeys}) {
        connect(keys, &InPlaceEditorKeys::Cancelled, this, &ParamsPage::HideEditors);
        connect(keys, &InPlaceEditorKeys::Left, this, [this] {
            if (!m_committing)
                HideEditors();
        });
    }

    qApp->installEventFilter(this);
    ApplyTexts();
    FillParamList();
}

bool ParamsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && EditorOpen()) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window())
            m_shell.HideParamEditors();
    }
    return QWidget::eventFilter(watched, event);
}

void ParamsPage::ApplyTexts()
{
    m_view->setHeaderLabels({LangString(197), LangString(167), LangString(33), LangString(168)});
    m_view->headerItem()->setTextAlignment(ColCode, Qt::AlignCenter);
    m_view->headerItem()->setTextAlignment(ColValue, Qt::AlignCenter);
}

namespace {
const QString SplitterKey = QStringLiteral("Params/Splitter");
const QString ColumnsKey = QStringLiteral("Params/Columns");
// The columns the engineer sizes, and the widths a stored one must lie in:
// a damaged store gives no column that cannot be seen or reached.
constexpr int SizedColumns[] = {ColNumber, ColCode, ColValue};
constexpr int MinColumnWidth = 16;
constexpr int MaxColumnWidth = 1000;
} // namespace

void ParamsPage::SaveLayout(QSettings& store) const
{
    store.setValue(SplitterKey, m_splitter->saveState());
    QStringList widths;
    for (const int column : SizedColumns)
        widths.append(QString::number(m_view->header()->sectionSize(column)));
    store.setValue(ColumnsKey, widths);
}

void ParamsPage::RestoreLayout(const QSettings& store)
{
    if (const QByteArray split = store.value(SplitterKey).toByteArray(); !split.isEmpty())
        m_splitter->restoreState(split);
    const QStringList widths = store.value(ColumnsKey).toStringList();
    if (widths.size() != int(std::size(SizedColumns)))
        return;
    for (int i = 0; i < widths.size(); ++i) {
        bool number = false;
        const int width = widths.at(i).toInt(&number);
        if (number && width >= MinColumnWidth && width <= MaxColumnWidth)
            m_view->header()->resizeSection(SizedColumns[i], width);
    }
}

void ParamsPage::FillParamList()
{
    HideEditors();
    m_list->Fill();
    RowSelected();
}

void ParamsPage::KeepValuesForLanguageSwitch()
{
    HideEditors();
    m_kept = m_list->KeepValues();
}

void ParamsPage::RefillAfterLanguageSwitch()
{
    if (!m_kept) {
        FillParamList();
        return;
    }
    const int current = m_view->currentItem() ? m_view->indexOfTopLevelItem(m_view->currentItem()) : -1;
    HideEditors();
    m_list->FillKeeping(*m_kept);
    m_kept.reset();
    if (QTreeWidgetItem* item = m_view->topLevelItem(current))
        m_view->setCurrentItem(item);
    // The help of the current row in the new language.
    RowSelected();
}

void ParamsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    HideEditors();
}

void ParamsPage::OnRowChanged(int row)
{
    if (!m_shell.Busy()) {
        UpdateRow(row);
        return;
    }
    // Read all changes a row an exchange: shown between two exchanges, the
    // rows would cost the line time.
    m_changedRows.push_back(row);
    if (m_rowsUpdatePosted)
        return;
    m_rowsUpdatePosted = true;
    QMetaObject::invokeMethod(this, &ParamsPage::UpdateChangedRows, Qt::QueuedConnection);
}

void ParamsPage::UpdateChangedRows()
{
    m_rowsUpdatePosted = false;
    for (const int row : std::exchange(m_changedRows, {}))
        UpdateRow(row);
}

void ParamsPage::UpdateRow(int row)
{
    QTreeWidgetItem* item = m_view->topLevelItem(row);
    if (!item || !m_list->ValidRow(row))
        return;
    const ParamRow& r = m_list->Row(row);
    // Only what changed is set: every set repaints the row, and read all
    // changes one value a row.
    const auto setText = [item](int column, const QString& text) {
        if (item->text(column) != text)
            item->setText(column, text);
    };
    setText(ColNumber, r.Number > 0 ? QString::number(r.Number) : QString());
    setText(ColCode, r.CodeText);
    setText(ColName, r.NameText);
    setText(ColValue, r.Value);
    if (r.Changed != item->data(ColNumber, Qt::UserRole).toBool()) {
        item->setData(ColNumber, Qt::UserRole, r.Changed);
        item->setIcon(ColNumber, r.Changed ? m_changedMark : QIcon());
    }
    // Grey is kept for the two markers and red for a failed write. Every
    // other row has no colour of its own and is painted in the list's text
    // colour of the moment: a colour taken from the palette here would be
    // the disabled grey whenever the row changes while a run holds the list
    // disabled, and would stay so after the run.
    QVariant colour;
    switch (m_list->Look(row)) {
    case RowLook::Grey:
        colour = QBrush(QColor(128, 128, 128));
        break;
    case RowLook::Failed:
        colour = QBrush(QColor(255, 0, 0));
        break;
    default:
        break;
    }
    if (item->data(ColNumber, Qt::ForegroundRole) != colour)
        for (int column = 0; column < 4; ++column)
            item->setData(column, Qt::ForegroundRole, colour);
}

int ParamsPage::SelectedRow() const
{
    QTreeWidgetItem* item = m_view->currentItem();
    return item && item->isSelected() ? m_view->indexOfTopLevelItem(item) : -1;
}

bool ParamsPage::LoadParamHelp(const QString& suffix)
{
    const std::optional<QByteArray> document = ParamHelpDocument(suffix);
    if (!document) {
        m_descr->clear();
        return false;
    }
    m_descr->setHtml(RtfToRichText(*document));
    return true;
}

void ParamsPage::RowSelected()
{
    const int row = m_view->currentItem() ? m_view->indexOfTopLevelItem(m_view->currentItem()) : -1;
    const TParam* entry = m_list->Entry(row);
    if (!entry) {
        m_descr->clear();
        return;
    }
    m_descr->setUpdatesEnabled(false);
    if (!LoadParamHelp(QString::number(entry->Code) + m_helpLanguage))
        m_descr->setPlainText(ParamHelpFallbackText(*entry));
    if (!entry->ReadOnly && entry->Format != FormatNoRow) {
        // How to edit from the keyboard, below the help of a row that may
        // be edited.
        QTextCursor cursor(m_descr->document());
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat hint;
        hint.setFontItalic(true);
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertBlock(QTextBlockFormat(), hint);
        cursor.insertText(OwnMessage(MsgEditKeysHint), hint);
    }
    m_descr->setUpdatesEnabled(true);
    const bool side = entry->Level == LevelSide;
    const bool hose = entry->Level == LevelHose || entry->Code < 5;
    m_side->setEnabled(side);
    m_sideLabel->setEnabled(side);
    m_hose->setEnabled(hose);
    m_hoseLabel->setEnabled(hose);
}

QRect ParamsPage::EditorRect(int row) const
{
    QTreeWidgetItem* item = m_view->topLevelItem(row);
    if (!item)
        return {};
    const QRect bounds = m_view->visualItemRect(item);
    const QHeaderView* header = m_view->header();
    return QRect(header->sectionViewportPosition(ColValue), bounds.top(), header->sectionSize(ColValue),
                 bounds.height());
}

void ParamsPage::RightPressed(const QPoint& position)
{
    if (!m_session.CurrentPort().Connected() && !m_lazy->isChecked())
        return;
    const int row = SelectedRow();
    const TParam* entry = m_list->Entry(row);
    if (!entry || m_list->HoldsMarker(row))
        return;
    const QRect rect = EditorRect(row);
    if (entry->ReadOnly) {
        ShowStatus(LangString(20), StatusKind::Warning);
        return;
    }
    if (position.x() < rect.left())
        return;
    HideEditors();
    m_editRow = row;
    const QString value = m_list->Row(row).Value;
    switch (entry->Format) {
    case FormatOptions: {
        m_options->clear();
        m_options->addItems(SplitOptions(entry->Options));
        int index = -1;
        if (!value.isEmpty())
            index = m_options->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        else if (!entry->DefaultValue.isEmpty())
            index = entry->DefaultValue.toInt();
        m_options->setCurrentIndex(index >= 0 && index < m_options->count() ? index : -1);
        m_options->setGeometry(rect);
        m_options->show();
        m_options->setFocus();
        m_options->showPopup();
        break;
    }
    case FormatDigitPair:
        m_pair->setText(value.isEmpty() ? entry->DefaultValue : value);
        m_pair->setGeometry(rect);
        m_pair->show();
        m_pair->setFocus();
        break;
    case FormatNoRow:
        m_editRow = -1;
        break;
    default:
        m_number->setText(value.isEmpty() ? entry->DefaultValue : value);
        m_number->setGeometry(rect);
        m_number->show();
        m_number->setFocus();
        m_number->selectAll();
        break;
    }
}

void ParamsPage::OpenEditor()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QRect rect = EditorRect(row);
    RightPressed(QPoint(rect.left() + 1, rect.center().y()));
}

bool ParamsPage::EditorOpen() const
{
    return m_options->isVisible() || m_number->isVisible() || m_pair->isVisible();
}

void ParamsPage::HideEditors()
{
    const bool wasOpen = EditorOpen();
    m_options->hidePopup();
    m_options->hide();
    m_number->hide();
    m_pair->hide();
    m_editRow = -1;
    if (wasOpen && m_view->isVisible() && m_view->isEnabled())
        m_view->setFocus();
}

void ParamsPage::CommitNumber()
{
    if (m_editRow < 0)
        return;
    QString text = m_number->text();
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    m_number->setText(text);
    const RowValue value = m_list->CheckValue(m_editRow, text);
    if (!value.Accepted()) {
        m_committing = true;
        ShowWarning(RowValueMessage(value, text));
        m_committing = false;
        m_number->setFocus();
        return;
    }
    Commit(value);
}

void ParamsPage::CommitDigitPair()
{
    if (m_editRow < 0)
        return;
    const QString text = m_pair->text();
    const RowValue value = m_list->CheckValue(m_editRow, text);
    if (!value.Accepted()) {
        m_committing = true;
        ShowWarning(RowValueMessage(value, text));
        m_committing = false;
        m_pair->setFocus();
        return;
    }
    Commit(value);
}

void ParamsPage::CommitOption(int index)
{
    if (m_editRow < 0 || index < 0)
        return;
    const QString text = m_options->itemText(index);
    const RowValue value = m_list->CheckValue(m_editRow, text);
    if (!value.Accepted())
        return;
    Commit(value);
}

void ParamsPage::Commit(const RowValue& value)
{
    const int row = m_editRow;
    m_committing = true;
    ParamJob job = PageJob(StepContext());
    // A single commit waits for readiness as a long operation: only Cancel
    // works while the wait shows its progress.
    std::optional<BusyScope> busy;
    job.WaitDisplay = [this, &busy](bool waiting) {
        if (waiting) {
            busy.emplace(m_shell);
            m_shell.ShowProgressPanel();
        } else {
            m_shell.HideProgressPanel();
            busy.reset();
        }
    };
    CommitParamEdit(job, row, value, m_lazy->isChecked());
    m_committing = false;
    HideEditors();
}

void ParamsPage::ReadSelectedParam()
{
    const int row = SelectedRow();
    if (!m_list->Entry(row))
        return;
    HideEditors();
    ParamJob job = PageJob(StepContext());
    ::ReadParamRow(job, row);
}

void ParamsPage::ReadAllParams()
{
    HideEditors();
    RunWindowJob(
        m_shell, m_session, {.Caption = LangString(28), .Maximum = m_list->RowCount()},
        [this](const JobContext& context) {
            ParamJob job = PageJob(context);
            return ::ReadAllParams(job);
        },
        [this](const JobOutcome&) {
            // The rows read since the window last served its events; the
            // rest were shown while the line worked.
            UpdateChangedRows();
            m_readAll->setFocus();
        });
}

bool ParamsPage::WriteAllParams()
{
    HideEditors();
    const JobOutcome outcome = RunWindowJob(
        m_shell, m_session, {.Caption = LangString(36), .Maximum = m_list->RowCount(), .Writes = true},
        [this](const JobContext& context) {
            ParamJob job = PageJob(context);
            job.ShowFailedRows = [](const QString& text) { ShowError(text); };
            return ::WriteAllParams(job);
        },
        [this](const JobOutcome&) {
            UpdateChangedRows();
            m_readAll->setFocus();
        });
    // Every row written, whether or not the controller then said it was
    // ready.
    return outcome.Failed.isEmpty()
           && (outcome.Result == Results::Ok || outcome.Result == Results::ReadinessUnconfirmed);
}

void ParamsPage::ConfirmWriteAll()
{
    HideEditors();
    const int rows = RowsToWrite(*m_list);
    if (rows == 0) {
        ShowStatus(OwnMessage(854), StatusKind::Warning);
        return;
    }
    if (!AskYesNo(FormatMessage(OwnMessage(853), rows, m_side->value(), m_hose->value()), MsgKind::Warning))
        return;
    WriteAllParams();
}

JobContext ParamsPage::StepContext()
{
    return m_session.MakeContext(m_shell, m_shell.JobCancel());
}

ParamJob ParamsPage::PageJob(const JobContext& context)
{
    // Write all keeps its progress panel up through the wait: the context
    // has no WaitDisplay.
    ParamJob job {context, *m_list};
    // The page tells a port that cannot follow in its status line; the run
    // goes on, unless the rate must be set at a device server first.
    job.FollowRate = [this](int baud) { return FollowRate(baud); };
    job.SideNumber = m_side->value();
    job.HoseAddr = m_hose->value();
    job.ShowStatus = [this](const QString& text, StatusKind kind) { ShowStatus(text, kind); };
    return job;
}

QString ParamsPage::FollowRate(int baud)
{
    Port& port = m_session.CurrentPort();
    if (port.Settings().BaudRate == baud)
        return {};
    const QString refused = FollowLineRate(port, baud);
    if (!refused.isEmpty())
        ShowStatus(refused, StatusKind::Error);
    // Behind a raw device server nothing more is heard until the engineer
    // sets the rate at the server: a write all stops there and says so.
    return port.AppliesLineSettings() ? QString() : refused;
}

void ParamsPage::ShowStatus(const QString& text, StatusKind kind)
{
    m_shell.ShowStatus(text, StatusColourOf(kind), true);
}
