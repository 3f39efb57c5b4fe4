/*
 * Builds the configuration page: a fixed-size grid painted cell by cell from the look the
 * ConfigGridModel gives, a three-character editor placed over a cell, one spin box per side row
 * over the count column, a corner menu, and the read and write buttons that run their jobs through
 * RunWindowJob. The model holds the state (selection, edits, counts) and signals what changed; the
 * grid and the page only redraw text and resync the boxes from it. Presses and keys go to the
 * model, which decides whether an editor opens; the page opens it and hands its text back through
 * FinishEdit when it closes. During a read, the sides the job reports are queued, shown in batches
 * from the event loop, and the outcome fills the grid once.
 */
#include "ui/config/config_page.h"

#include "base/lang_table.h"
#include "config/config_io.h"
#include "link/commands.h"
#include "session/session.h"
#include "templates/config_templates.h"
#include "ui/common/in_place_editor.h"
#include "ui/common/job_runner.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/select_on_focus.h"
#include "ui/common/shell_services.h"
#include "ui/templates/config_templates_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include <utility>

namespace {
// A cell is 64 x 24 pixels; the grid's fixed size is built from these, so every cell is always
// visible without scroll bars.
constexpr int ColumnWidth = 64;
constexpr int RowHeight = 24;
constexpr int ImageSize = 13;

// The two 13 x 13 check-box images: a grey frame, with or without a tick.
QPixmap CheckBoxImage(bool checked)
{
    QPixmap image(ImageSize, ImageSize);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QColor(128, 128, 128));
    // A one-pixel rectangle covers width + 1 pixels, so the frame is drawn at 12 x 12 to stay
    // inside the 13-pixel image.
    painter.drawRect(0, 0, ImageSize - 1, ImageSize - 1);
    if (checked) {
        painter.setPen(QPen(Qt::black, 2));
        painter.drawPolyline(QPolygon({QPoint(3, 6), QPoint(5, 9), QPoint(10, 3)}));
    }
    return image;
}

// Draws every cell from the model's look.
// Pixels a caption keeps clear of its cell's left and right borders.
constexpr int CaptionMargin = 3;

// The frame of the cell that holds the keyboard focus.
const QColor FocusFrameColour(0, 0, 128);

// Paints each cell only from the CellLook the model gives for its column, row and focus; the
// table's own item painting is not used.
class CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(ConfigGrid& grid)
        : QStyledItemDelegate(&grid)
        , m_grid(grid)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int column = index.column();
        const int row = index.row();
        // The look depends on focus as well: a cell counts as focused only while the grid has the
        // keyboard focus and the cell is the model's selected one.
        const CellLook look = m_grid.Model().Look(column, row, m_grid.CellFocused(column, row));
        const QRect rect = option.rect;
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->save();
        QFont font = option.font;
        // A caption cell shows only the button face and its centred text; the painter is restored
        // before the early return so its saves and restores stay balanced.
        if (look.Caption) {
            painter->fillRect(rect, CellColourValue(CellColour::ButtonFace));
            painter->setFont(CaptionFont(font, text, rect.width()));
            painter->setPen(option.palette.color(QPalette::ButtonText));
            painter->drawText(rect, Qt::AlignCenter, text);
            painter->restore();
            return;
        }
        painter->fillRect(rect, CellColourValue(look.Background));
        if (look.Image != CellImage::None) {
            const QPixmap& image = m_grid.Image(look.Image);
            // The image goes where ImageRect puts it, the same rectangle Pressed hit-tests, so the
            // drawn box and the clickable box agree.
            painter->drawPixmap(ConfigGridModel::ImageRect(rect, image.size()).topLeft(), image);
        }
        if (look.ShowText) {
            font.setBold(look.Bold);
            painter->setFont(font);
            painter->setPen(CellColourValue(look.Font));
            painter->drawText(rect, Qt::AlignCenter, text);
        } else {
            // A cell that shows no text is covered in button face, over its background and any
            // image drawn above.
            painter->fillRect(rect, CellColourValue(CellColour::ButtonFace));
        }
        if (look.RightBorder) {
            painter->setPen(CellColourValue(CellColour::ButtonFace));
            painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        }
        // For a 64 x 24 cell at (0,0), inner spans (2,2) to (61,21): the strips take rows 0-1 and
        // 22-23 across the full width, and columns 0-1 and 62-63 over rows 2 to 21.
        if (look.FocusFrame) {
            // Two pixels wide along the inside of the cell.
            const QRect inner = rect.adjusted(2, 2, -2, -2);
            painter->fillRect(QRect(rect.topLeft(), QSize(rect.width(), 2)), FocusFrameColour);
            painter->fillRect(QRect(rect.left(), inner.bottom() + 1, rect.width(), 2), FocusFrameColour);
            painter->fillRect(QRect(rect.left(), inner.top(), 2, inner.height()), FocusFrameColour);
            painter->fillRect(QRect(inner.right() + 1, inner.top(), 2, inner.height()), FocusFrameColour);
        }
        painter->restore();
    }

private:
    // A caption keeps clear of the cell's borders ("Сторона 12" in a
    // 64-pixel column): a smaller font where it would touch them. Kept per
    // text and width: measuring the captions anew was a third of what the
    // grid's paint cost.
    QFont CaptionFont(const QFont& cellFont, const QString& text, int width) const
    {
        // Sizes measured for one base font do not hold for another, so a change of the cell font
        // empties the cache.
        if (cellFont != m_captionBase) {
            m_captionBase = cellFont;
            m_captionSizes.clear();
        }
        const std::pair<QString, int> key {text, width};
        QFont font = cellFont;
        // A cached entry gives the base font at the stored point size, with no measuring.
        if (const auto kept = m_captionSizes.constFind(key); kept != m_captionSizes.cend()) {
            if (*kept != font.pointSizeF())
                font.setPointSizeF(*kept);
            return font;
        }
        // The font shrinks by half a point until the text fits the width less 6 pixels (58 of a
        // 64-pixel column), stopping at 5 points even if it still does not fit. A font sized in
        // pixels reports a point size of -1 and is never shrunk.
        while (QFontMetrics(font).horizontalAdvance(text) > width - 2 * CaptionMargin && font.pointSizeF() > 5)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        // Sizes are stored even when no shrinking was needed, so a text that fits is not measured
        // again.
        m_captionSizes.insert(key, font.pointSizeF());
        return font;
    }

    ConfigGrid& m_grid;
    // Both members are mutable because paint, and so CaptionFont, is const.
    mutable QFont m_captionBase;
    mutable QHash<std::pair<QString, int>, qreal> m_captionSizes;
};
} // namespace

QColor CellColourValue(CellColour colour)
{
    switch (colour) {
    case CellColour::White:
        return QColor(255, 255, 255);
    case CellColour::Yellow:
        return QColor(255, 255, 0);
    case CellColour::Black:
        return QColor(0, 0, 0);
    case CellColour::ButtonFace:
        break;
    }
    // The button face comes from the application palette at each call, so a palette change shows
    // on the next paint.
    return QApplication::palette().color(QPalette::Button);
}

// ---------------------------------------------------------------------------

ConfigGrid::ConfigGrid(ConfigGridModel& model, QWidget* parent)
    : QTableWidget(ConfigGridModel::RowCount, ConfigGridModel::ColumnCount, parent)
    , m_model(model)
{
    // The grid is a fixed view: no headers, fixed sections and no scroll bars. The table's own
    // editing and selection are off because the selection lives in the model and editing in the
    // page's editor.
    setObjectName(QStringLiteral("StringGrid1"));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(ColumnWidth);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Without tab navigation, Tab leaves the grid instead of moving between cells.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // "Сторона 12" has to fit a 64-pixel column.
    QFont small = font();
    // A font sized in pixels reports a point size of -1 and is left as it is.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.9);
    setFont(small);
    // The items only carry the DisplayRole text for the delegate; being only enabled, they can be
    // neither selected nor edited by the table.
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            auto* item = new QTableWidgetItem(m_model.CellText(column, row));
            item->setFlags(Qt::ItemIsEnabled);
            setItem(row, column, item);
        }
    }
    setItemDelegate(new CellDelegate(*this));
    // The size covers every column and row plus the frame on both sides; for example, 2 columns
    // would be 128 + 2 * frame pixels wide.
    setFixedSize(ColumnWidth * columnCount() + 2 * frameWidth(), RowHeight * rowCount() + 2 * frameWidth());
}

QRect ConfigGrid::CellRect(int column, int row) const
{
    // The model's index takes the row first, while every method of this grid takes the column
    // first.
    return visualRect(model()->index(row, column));
}

void ConfigGrid::SetImages(const QPixmap& checked, const QPixmap& notChecked)
{
    m_checked = checked;
    m_notChecked = notChecked;
    viewport()->update();
}

// Any image but Checked, None included, gives the unchecked pixmap.
const QPixmap& ConfigGrid::Image(CellImage image) const
{
    return image == CellImage::Checked ? m_checked : m_notChecked;
}

bool ConfigGrid::CellFocused(int column, int row) const
{
    return hasFocus() && m_model.SelectedCell() == QPoint(column, row);
}

void ConfigGrid::UpdateCell(int column, int row)
{
    // Row 0 and cells outside the grid are never refreshed here.
    if (row < 1 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    // Only the address to last hose columns have their text read again from the model; other cells
    // are only repainted. setText runs only when the text differs, so an unchanged cell raises no
    // item change.
    if (column >= ConfigGridModel::AddressColumn && column <= ConfigGridModel::LastHoseColumn) {
        const QString text = m_model.CellText(column, row);
        if (item(row, column)->text() != text)
            item(row, column)->setText(text);
    }
    viewport()->update(CellRect(column, row));
}

void ConfigGrid::UpdateAll()
{
    for (int row = 1; row < rowCount(); ++row)
        for (int column = ConfigGridModel::AddressColumn; column <= ConfigGridModel::LastHoseColumn; ++column)
            item(row, column)->setText(m_model.CellText(column, row));
    viewport()->update();
}

// PressStarted goes out before anything else, even for a press outside every cell, so the page
// closes an open editor, storing its text, before the model sees the press.
void ConfigGrid::Pressed(const QPoint& position)
{
    emit PressStarted();
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    const int column = index.column();
    const int row = index.row();
    const QRect image = ConfigGridModel::ImageRect(CellRect(column, row), m_checked.size());
    // The image's far edges count as on it.
    const bool onImage = image.adjusted(0, 0, 1, 1).contains(position);
    // The model decides what a press does; only its OpenEditor answer asks the page for an editor.
    if (m_model.Press(column, row, onImage) == ConfigGridModel::PressAction::OpenEditor)
        emit EditRequested(column, row);
}

void ConfigGrid::mousePressEvent(QMouseEvent* event)
{
    // The table's own press handling is skipped entirely, so it never selects or starts editing.
    Pressed(event->position().toPoint());
    event->accept();
}

void ConfigGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click is a press like the first.
    Pressed(event->position().toPoint());
    event->accept();
}

void ConfigGrid::mouseMoveEvent(QMouseEvent* event)
{
    event->accept(); // no drag selection
}

void ConfigGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ConfigGrid::MoveSelection(int columnStep, int rowStep)
{
    // With nothing selected (x < 0), the first arrow key selects the first non-fixed column of row
    // 1 whatever its direction. Otherwise the step is added here without bounds checks, and Select
    // gets the target as it is.
    QPoint from = m_model.SelectedCell();
    if (from.x() < 0) {
        m_model.Select(m_model.FixedColumns(), 1);
        return;
    }
    m_model.Select(from.x() + columnStep, from.y() + rowStep);
}

void ConfigGrid::keyPressEvent(QKeyEvent* event)
{
    const QPoint selected = m_model.SelectedCell();
    // Keys not handled here are ignored, so they reach the parent widgets.
    switch (event->key()) {
    case Qt::Key_Space:
        m_model.ToggleSelected();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        // Enter and F2 open the editor on the selected cell only when the model allows editing it.
        if (m_model.CanEditSelected())
            emit EditRequested(selected.x(), selected.y());
        break;
    case Qt::Key_Left:
        MoveSelection(-1, 0);
        break;
    case Qt::Key_Right:
        MoveSelection(1, 0);
        break;
    case Qt::Key_Up:
        MoveSelection(0, -1);
        break;
    case Qt::Key_Down:
        MoveSelection(0, 1);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void ConfigGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // Only the corner cell has a menu.
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && index.row() == 0 && index.column() == 0)
        emit CornerMenuRequested(event->globalPos());
    // The event is accepted for every cell, so no other menu opens outside the corner.
    event->accept();
}

void ConfigGrid::focusInEvent(QFocusEvent* event)
{
    QTableWidget::focusInEvent(event);
    // CellFocused depends on hasFocus, so the whole viewport is repainted to draw or remove the
    // focus frame; the same holds on focus out.
    viewport()->update();
}

void ConfigGrid::focusOutEvent(QFocusEvent* event)
{
    QTableWidget::focusOutEvent(event);
    viewport()->update();
}

// ---------------------------------------------------------------------------

CellEditor::CellEditor(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("CellEdit"));
    // The editor holds at most three characters, is centred and frameless so it sits inside the
    // cell, selects its text on focus, and stays hidden until OpenEditor places it.
    setMaxLength(3);
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    SelectTextOnFocus(*this);
    hide();
}

void CellEditor::keyPressEvent(QKeyEvent* event)
{
    // Deleting and moving the cursor go straight to the line edit.
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    // Copy and paste go to the line edit unfiltered; only the three-character limit applies to
    // what is pasted.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    // Keys that type no text go to the line edit unchanged.
    if (typed.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    // Other Control or Meta combinations are swallowed and type nothing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return;
    QString kept;
    // CellEditChar may drop a character or give another in its place. A '\b' it gives is dropped,
    // because deleting is left to the Backspace key handled above.
    for (const QChar c : typed)
        if (const std::optional<QChar> k = CellEditChar(c); k && *k != QLatin1Char('\b'))
            kept += *k;
    // insert replaces the selection, so with the whole text selected on focus the first typed
    // character replaces the value.
    if (!kept.isEmpty())
        insert(kept);
}

// ---------------------------------------------------------------------------

CountBox::CountBox(int row, QWidget* parent)
    : QSpinBox(parent)
    , m_row(row)
{
    setObjectName(QStringLiteral("seCount%1").arg(row));
    // The tag property holds the side row, like the row in the object name.
    setRange(0, SlotsPerSide);
    setSingleStep(1);
    setProperty("tag", row);
    // The value changes only through the arrows or by program.
    lineEdit()->setReadOnly(true);
    setAlignment(Qt::AlignCenter);
    // A box starts disabled; SyncCountBox enables it when the model says so.
    setEnabled(false);
}

// The arrows never change the value here: the target is clamped to the range and only requested,
// and the box changes when the model's CountBoxChanged reaches SyncCountBox. At 0, one step down
// gives 0 again and nothing is requested.
void CountBox::stepBy(int steps)
{
    const int target = qBound(minimum(), value() + steps, maximum());
    if (target != value())
        emit StepRequested(m_row, target);
}

// ---------------------------------------------------------------------------

ConfigPage::ConfigPage(Session& session, ShellServices& shell, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_shell(shell)
    , m_model(new ConfigGridModel(session.CurrentConfig, session.LastKnownSides, this))
{
    setObjectName(QStringLiteral("tsConfig"));
    setWindowTitle(QStringLiteral("Конфигурация"));

    // The check-box images are hidden images of the window; the grid draws
    // their pixmaps.
    m_imChecked = new QLabel(this);
    m_imChecked->setObjectName(QStringLiteral("ImChecked"));
    m_imChecked->setPixmap(CheckBoxImage(true));
    m_imChecked->hide();
    m_imNotChecked = new QLabel(this);
    m_imNotChecked->setObjectName(QStringLiteral("ImNotChecked"));
    m_imNotChecked->setPixmap(CheckBoxImage(false));
    m_imNotChecked->hide();

    BuildGrid();

    m_read = new QPushButton(QStringLiteral("Чтение конфигурации"), this);
    m_read->setObjectName(QStringLiteral("bbReadConfig"));
    // Both buttons start disabled.
    m_read->setEnabled(false);
    m_write = new QPushButton(QStringLiteral("Запись конфигурации"), this);
    m_write->setObjectName(QStringLiteral("bbWriteConfig"));
    m_write->setEnabled(false);
    m_skip = new QCheckBox(QStringLiteral("Пропускать неизмененные значения при записи"), this);
    m_skip->setObjectName(QStringLiteral("cbSkip"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_read);
    buttons->addWidget(m_write);
    buttons->addSpacing(12);
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // The template dialog belongs to the top-level window, not to this page.
    m_templates = new TfConfTempl(window());

    connect(m_read, &QPushButton::clicked, this, &ConfigPage::ReadConfig);
    connect(m_write, &QPushButton::clicked, this, &ConfigPage::WriteConfig);
    // Accepting the dialog loads its current path, if there is one.
    connect(m_templates, &QDialog::accepted, this, [this] {
        if (const std::optional<QString> path = m_templates->CurrentPath())
            LoadTemplate(*path);
    });
    connect(m_model, &ConfigGridModel::CellChanged, m_grid, &ConfigGrid::UpdateCell);
    connect(m_model, &ConfigGridModel::CountBoxChanged, this, &ConfigPage::SyncCountBox);
    // A reset of the whole grid redraws every text and resyncs every count box.
    connect(m_model, &ConfigGridModel::GridReset, this, [this] {
        m_grid->UpdateAll();
        for (int row = 1; row <= SideCountMax; ++row)
            SyncCountBox(row);
    });
    // Reaching the hose limit shows the model's message as a warning that clears itself.
    connect(m_model, &ConfigGridModel::HoseLimitReached, this,
            [this](const QString& message) { m_shell.ShowStatus(message, StatusColour::Warning, true); });
}

void ConfigPage::BuildGrid()
{
    m_grid = new ConfigGrid(*m_model, this);
    m_grid->SetImages(m_imChecked->pixmap(), m_imNotChecked->pixmap());
    // The grid stays disabled until a read succeeds.
    m_grid->setEnabled(false);

    // As a child of the viewport, the editor uses the same coordinates as CellRect.
    m_editor = new CellEditor(m_grid->viewport());
    // Enter and Escape both give the grid the focus; leaving the editor
    // stores what it holds unless Escape gave the edit up.
    auto* keys = new InPlaceEditorKeys(*m_editor);
    connect(keys, &InPlaceEditorKeys::FocusGained, m_model, &ConfigGridModel::EditorFocused);
    // Accepting and cancelling tell the model first, so the FinishEdit in CloseEditor comes after
    // AcceptEdit or CancelEdit. If giving the grid the focus makes the editor emit Left, that
    // CloseEditor finishes the edit and the later call finds no open cell.
    connect(keys, &InPlaceEditorKeys::Accepted, this, [this] {
        m_model->AcceptEdit();
        m_grid->setFocus();
        CloseEditor();
    });
    connect(keys, &InPlaceEditorKeys::Cancelled, this, [this] {
        m_model->CancelEdit();
        m_grid->setFocus();
        CloseEditor();
    });
    connect(keys, &InPlaceEditorKeys::Left, this, &ConfigPage::CloseEditor);

    // Box k, for side row k, is stored at index k - 1 and placed over the count column of that
    // row.
    for (int row = 1; row <= SideCountMax; ++row) {
        auto* box = new CountBox(row, m_grid->viewport());
        m_counts[row - 1] = box;
        connect(box, &CountBox::StepRequested, this, [this](int r, int value) {
            // The request passes the model's current count and the target; the box shows the
            // change only once the model reports it.
            m_model->ChangeHoseCount(r, m_model->CountBoxValue(r), value);
        });
    }
    PlaceCountBoxes();

    m_gridMenu = new QMenu(m_grid);
    m_gridMenu->setObjectName(QStringLiteral("pmTest"));
    QAction* on = m_gridMenu->addAction(QStringLiteral("&Включить все рукава"));
    on->setObjectName(QStringLiteral("miAllHosesOn"));
    QAction* off = m_gridMenu->addAction(QStringLiteral("&Отключить все рукава"));
    off->setObjectName(QStringLiteral("miAllHosesOff"));
    // The menu's actions turn every hose on or off through the model.
    connect(on, &QAction::triggered, m_model, [this] { m_model->SetAllHosesChecked(true); });
    connect(off, &QAction::triggered, m_model, [this] { m_model->SetAllHosesChecked(false); });

    // Every press on the grid closes the editor before the model handles it.
    connect(m_grid, &ConfigGrid::PressStarted, this, &ConfigPage::CloseEditor);
    connect(m_grid, &ConfigGrid::EditRequested, this, &ConfigPage::OpenEditor);
    connect(m_grid, &ConfigGrid::CornerMenuRequested, this, [this](const QPoint& at) { m_gridMenu->popup(at); });
}

void ConfigPage::PlaceCountBoxes()
{
    for (int row = 1; row <= SideCountMax; ++row)
        m_counts[row - 1]->setGeometry(m_grid->CellRect(ConfigGridModel::CountColumn, row));
}

void ConfigPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    PlaceCountBoxes();
}

void ConfigPage::SyncCountBox(int row)
{
    CountBox* box = m_counts[row - 1];
    // Blocking the box's signals keeps the values the model sets from being reported as the box's
    // own changes.
    const QSignalBlocker blocker(box);
    box->setValue(m_model->CountBoxValue(row));
    box->setEnabled(m_model->CountBoxEnabled(row));
}

void ConfigPage::OpenEditor(int column, int row)
{
    // Closing first stores the text of an editor that is still open on another cell.
    CloseEditor();
    m_editCell = {column, row};
    m_editor->setGeometry(m_grid->CellRect(column, row));
    m_editor->setText(m_model->CellText(column, row));
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    m_model->EditorFocused();
}

void ConfigPage::CloseEditor()
{
    if (m_editCell.x() < 0)
        return;
    // The cell is marked closed before FinishEdit, so a CloseEditor reached again while the model
    // handles it returns at once.
    const QPoint cell = std::exchange(m_editCell, QPoint(-1, -1));
    m_model->FinishEdit(cell.x(), cell.y(), m_editor->text());
    m_editor->hide();
}

bool ConfigPage::EditorOpen() const
{
    return m_editCell.x() >= 0;
}

void ConfigPage::SetGridEnabled(bool enabled)
{
    m_grid->setEnabled(enabled);
    // Listeners of ConfigStateChanged learn each time the grid is enabled or disabled.
    emit ConfigStateChanged();
}

ConfigJob ConfigPage::PageJob(const JobContext& context)
{
    // The progress panel stays up for the whole write, readiness wait
    // included: the context has no WaitDisplay.
    ConfigJob job {context, m_session.LastKnownSides};
    // The skip box is read when the job starts, and errors appear as red status messages that
    // clear themselves.
    job.SkipUnchanged = m_skip->isChecked();
    job.ShowErrorStatus = [this](const QString& text) { m_shell.ShowStatus(text, StatusColour::Error, true); };
    // Cells whose stored baseline changes during the job are reported to the model.
    job.CellChanged = [this](int column, int row) { m_model->BaselineChanged(column, row); };
    return job;
}

void ConfigPage::ReadConfig()
{
    // A pending edit is stored before the read replaces the configuration.
    CloseEditor();
    ConfigRecord& config = m_session.CurrentConfig;
    const WindowJobOptions options {.Caption = LangString(6),
                              .Maximum = SideCountMax,
                              .Info = OutcomeShown::Nothing,
                              .Warning = OutcomeShown::WarningBox,
                              .Error = OutcomeShown::WarningBox};
    // The side queue and the shown flags start empty, and the fixed columns now drawn are kept so
    // that ShowSidesRead can tell when the grid's layout changes.
    m_sidesToShow.clear();
    m_sidesShown.fill(false);
    m_fixedColumnsDrawn = m_model->FixedColumns();
    RunWindowJob(
        m_shell, m_session, options,
        [&](const JobContext& context) {
            ConfigJob job = PageJob(context);
            // Each side the job reads is queued and shown from the event loop.
            job.SideRead = [this](int side) { QueueSideRead(side); };
            return ReadConfiguration(job, config);
        },
        [&](const JobOutcome& outcome) {
            m_read->setFocus();
            ShowReadConfiguration(outcome.Result == Results::Ok);
        });
}

void ConfigPage::QueueSideRead(int side)
{
    m_sidesToShow.push_back(side);
    // Only a side joining an empty queue posts a call, so sides reported before it runs (say 1, 2
    // and 3) are shown together in one call.
    if (m_sidesToShow.size() == 1)
        QMetaObject::invokeMethod(this, &ConfigPage::ShowSidesRead, Qt::QueuedConnection);
}

void ConfigPage::ShowSidesRead()
{
    // Nothing left: the read has ended and shown (or dropped) them.
    if (m_sidesToShow.empty())
        return;
    // Taking the whole queue empties it first, so a side queued while these are shown posts a call
    // of its own.
    for (const int side : std::exchange(m_sidesToShow, {})) {
        m_model->ShowSide(side);
        // Sides are counted from 1; their flag is at side - 1.
        m_sidesShown[side - 1] = true;
    }
    // The address column has become a caption column or the reverse: the
    // whole grid is drawn again, once.
    if (m_model->FixedColumns() != m_fixedColumnsDrawn) {
        m_fixedColumnsDrawn = m_model->FixedColumns();
        m_grid->UpdateAll();
    }
    // The grid of the first read takes its look of a grid that takes edits
    // with its first side; a read that fails leaves it disabled again.
    m_grid->setEnabled(true);
}

void ConfigPage::ShowReadConfiguration(bool ok)
{
    ConfigRecord& config = m_session.CurrentConfig;
    // On success, sides still queued are shown before the final fill; clearing the queue drops
    // them on failure, and a call already posted then finds the queue empty.
    if (ok)
        ShowSidesRead();
    m_sidesToShow.clear();
    const std::array<bool, SideCountMax> shown = std::exchange(m_sidesShown, {});
    // The side-by-side finish is used only when the read succeeded and at least one side was
    // already shown during it; otherwise the whole grid is filled again.
    const bool sideBySide = ok && std::ranges::find(shown, true) != shown.end();
    if (!ok) {
        // A failed read leaves no sides in the session's last known sides or in the configuration,
        // and both configuration fields go to 0.
        ResetSides(m_session.LastKnownSides);
        ResetSides(config.Sides);
        config.AllowSideAddr = 0;
        config.CountWritable = 0;
    }
    // The grid is filled before the window repaints: one paint shows the
    // window free again and what was read.
    if (sideBySide) {
        m_model->FinishSideBySide(shown);
    } else {
        m_model->FillConfigGrid();
        m_grid->viewport()->update();
    }
    SetGridEnabled(ok);
    // Handling events here paints the filled grid at once.
    QCoreApplication::processEvents();
}

bool ConfigPage::WriteConfig()
{
    CloseEditor();
    // The write works on what the grid held when it started.
    const ConfigRecord source = m_session.CurrentConfig;
    const WindowJobOptions options {.Caption = LangString(10),
                              .Maximum = SideCountMax,
                              .Info = OutcomeShown::InfoBox,
                              .Warning = OutcomeShown::KeptStatus,
                              .Error = OutcomeShown::WarningBox,
                              .Writes = true};
    const JobOutcome outcome = RunWindowJob(
        m_shell, m_session, options,
        [&](const JobContext& context) {
            ConfigJob job = PageJob(context);
            return WriteConfiguration(job, source);
        },
        [&](const JobOutcome&) { m_grid->viewport()->update(); });
    m_write->setFocus();
    // A write whose readiness was not confirmed still counts as done for the caller.
    return outcome.Result == Results::Ok || outcome.Result == Results::ReadinessUnconfirmed;
}

void ConfigPage::SaveTemplate()
{
    CloseEditor();
    QString name;
    // Each round asks for the name again, starting from the name given before; No in the overwrite
    // question leads to another round.
    for (;;) {
        if (!InputDialog(LangString(49), LangString(50), name))
            return;
        // The templates folder is created if it is missing; failing to create it ends the save
        // with an error.
        if (!QDir().mkpath(m_templatesDir)) {
            ShowError(LangString(60));
            return;
        }
        const QString path = QDir(m_templatesDir).filePath(TemplateFileName(name));
        if (QFileInfo::exists(path)) {
            const MsgButton answer = AskYesNoCancel(LangString(51));
            if (answer == MsgButton::No)
                continue;
            // Cancel, or a box closed without a click, ends the save.
            if (answer != MsgButton::Yes)
                return;
            // The old file is replaced by the atomic save below, never
            // deleted first: a save that fails leaves it whole.
        }
        if (const FileOutcome saved = SaveConfigTemplate(path, m_session.CurrentConfig); !saved.Ok()) {
            ShowError(saved.Message);
            return;
        }
        m_shell.ShowStatus(LangString(54), StatusColour::Info, true);
        return;
    }
}

void ConfigPage::OpenTemplate()
{
    CloseEditor();
    if (!QFileInfo(m_templatesDir).isDir()) {
        ShowWarning(LangString(62));
        return;
    }
    m_templates->SetFolder(m_templatesDir);
    m_templates->Refresh();
    // open() returns at once; the load runs only when the dialog is accepted.
    m_templates->open();
}

bool ConfigPage::LoadTemplate(const QString& path)
{
    CloseEditor();
    if (!QFileInfo::exists(path)) {
        ShowError(LangString(63));
        return false;
    }
    // The side-address flag starts at 1 before LoadConfigTemplate fills it.
    std::uint8_t allowSideAddr = 1;
    Sides sides;
    if (const FileOutcome loaded = LoadConfigTemplate(path, allowSideAddr, sides); !loaded.Ok()) {
        ShowError(loaded.Message);
        return false;
    }
    ConfigRecord& config = m_session.CurrentConfig;
    config.AllowSideAddr = allowSideAddr;
    // The template's sides go to both the configuration and the last known sides before the model
    // shows them.
    config.Sides = sides;
    m_session.LastKnownSides = sides;
    m_model->ShowLoadedTemplate();

    m_shell.HideProgressPanel();
    m_read->setFocus();
    // The events are handled before the repaint and the status message, so the loaded grid is
    // drawn at once.
    QCoreApplication::processEvents();
    m_grid->viewport()->update();
    m_shell.ShowStatus(LangString(65), StatusColour::Info, true);
    return true;
}
