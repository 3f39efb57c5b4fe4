/*
 * Holds the state of the configuration grid. Row 0 and column 0 are captions, each side has a row,
 * there is a column for the side address, and hose slot h is column h+1. The caller's ConfigRecord
 * and last-known sides are edited in place through references, alongside the cell texts and the
 * per-row count boxes. Every change is announced by a signal so the view can repaint. Cells are
 * judged against m_lastKnown: a differing cell is drawn yellow and counted by UnwrittenChanges.
 * FillConfigGrid, FinishSideBySide and ShowLoadedTemplate fill the grid from the record and set
 * TotalHoses again.
 */
#include "config/config_grid_model.h"

#include "base/lang_table.h"
#include "templates/config_templates.h"

namespace {
// Cell text of a slot that has no hose; Look draws any cell with this text blank.
const QString NoHoseText = QStringLiteral("255");

bool IsHoseColumn(int column)
{
    return column >= ConfigGridModel::FirstHoseColumn && column <= ConfigGridModel::LastHoseColumn;
}

bool IsDataCell(int column, int row)
{
    // Caption row 0 and column 0 hold no data, so data cells start at row 1 and the address
    // column.
    return row >= 1 && row < ConfigGridModel::RowCount && column >= ConfigGridModel::AddressColumn
           && column <= ConfigGridModel::LastHoseColumn;
}

QString AddressText(std::uint8_t address)
{
    // A side without an address shows an empty cell.
    return address == NoAddress ? QString() : QString::number(address);
}
} // namespace

std::optional<QChar> CellEditChar(QChar typed)
{
    // '.' becomes ','. ASCII digits, ',', '-' and backspace pass, and anything else is refused
    // with nullopt, including non-ASCII digits that isDigit accepts.
    if (typed == QLatin1Char('.'))
        return QLatin1Char(',');
    if (typed.isDigit() && typed.unicode() < 128)
        return typed;
    if (typed == QLatin1Char(',') || typed == QLatin1Char('-') || typed == QLatin1Char('\b'))
        return typed;
    return std::nullopt;
}

bool TemplateSidesUsable(const Sides& sides)
{
    // Usable exactly when TemplateCountsProblem finds nothing to report.
    return TemplateCountsProblem(sides).isEmpty();
}

ConfigGridModel::ConfigGridModel(ConfigRecord& current, Sides& lastKnown, QObject* parent)
    : QObject(parent)
    , m_current(current)
    , m_lastKnown(lastKnown)
{
    // Construction clears the referenced record and baseline, so whatever the caller held in them
    // is overwritten.
    Reset();
}

void ConfigGridModel::Reset()
{
    // Every side gets count 0, an empty address and the no-hose text in every slot, and every
    // count box goes to 0 and disabled.
    m_current.AllowSideAddr = 0;
    ResetSides(m_current.Sides);
    for (int row = 1; row <= SideCountMax; ++row) {
        Side(row).Count = 0;
        Text(AddressColumn, row).clear();
        for (int h = 1; h <= SlotsPerSide; ++h)
            Text(h + 1, row) = NoHoseText;
        m_countBox[row - 1] = 0;
        m_countBoxEnabled[row - 1] = false;
    }
    m_current.TotalHoses = 0;
    // The baseline is copied after clearing, so no cell counts as changed.
    m_lastKnown = m_current.Sides;
    m_selected = {-1, -1};
    emit GridReset();
}

QString ConfigGridModel::CellText(int column, int row) const
{
    // m_texts is indexed from 0, one less than the grid's row and column.
    return IsDataCell(column, row) ? m_texts[row - 1][column - 1] : QString();
}

bool ConfigGridModel::IsActive(int column, int row) const
{
    if (row < 1 || row >= RowCount || column < 1 || column >= ColumnCount)
        return false;
    const std::uint8_t count = Side(row).Count;
    // A cell is active while its column minus one is within the side's count. Example: count 3
    // makes columns 1 to 4 active. An unknown count makes the whole row inactive.
    return count != CountUnknown && column - 1 <= count;
}

bool ConfigGridModel::EqualsBaseline(int column, int row) const
{
    // Caption rows never count as changed.
    if (row < 1 || row >= RowCount)
        return true;
    const SideRecord& side = Side(row);
    const SideRecord& known = m_lastKnown[row - 1];
    if (column == AddressColumn)
        return side.Addr == known.Addr;
    if (IsHoseColumn(column))
        return side.Hoses[column - 2] == known.Hoses[column - 2];
    // Columns other than the address and the hose slots always equal their baseline.
    return true;
}

int ConfigGridModel::UnwrittenChanges() const
{
    // Each side adds one for a changed count, one for a changed address when side addresses are
    // allowed, and one for each differing slot within its count. Sides of unknown count are
    // skipped.
    int changes = 0;
    for (int row = 1; row < RowCount; ++row) {
        const SideRecord& side = Side(row);
        if (side.Count == CountUnknown)
            continue;
        if (side.Count != m_lastKnown[row - 1].Count)
            ++changes;
        if (m_current.AllowSideAddr && !EqualsBaseline(AddressColumn, row))
            ++changes;
        // Only slots within the count and up to the last hose column are compared, so a count
        // above the number of slots never reads past the grid.
        for (int column = FirstHoseColumn; column < FirstHoseColumn + side.Count && column <= LastHoseColumn; ++column)
            if (!EqualsBaseline(column, row))
                ++changes;
    }
    return changes;
}

CellLook ConfigGridModel::Look(int column, int row, bool focused) const
{
    CellLook look;
    // Row 0, column 0, and the address column while side addresses are off are all drawn as
    // captions.
    if (row == 0 || column == 0 || (column == AddressColumn && !m_current.AllowSideAddr)) {
        look.Caption = true;
        return look;
    }
    const bool active = IsActive(column, row);
    // Focused or active cells are white, or yellow where they differ from the baseline. Other
    // cells use the button face for both background and text, so their text does not show.
    if (focused || active) {
        look.Background = EqualsBaseline(column, row) ? CellColour::White : CellColour::Yellow;
        look.Font = CellColour::Black;
    } else {
        look.Background = CellColour::ButtonFace;
        look.Font = CellColour::ButtonFace;
    }
    if (column == AddressColumn && Side(row).Addr == NoAddress)
        look.Background = CellColour::ButtonFace;
    look.Bold = column == AddressColumn;
    look.RightBorder = column == AddressColumn;
    look.FocusFrame = focused;
    if (active && IsHoseColumn(column))
        look.Image = Side(row).Hoses[column - 2].Checked ? CellImage::Checked : CellImage::NotChecked;
    // This check comes last, so the no-hose text overrides every colour and image chosen above.
    if (CellText(column, row) == NoHoseText) {
        look.ShowText = false;
        look.Background = CellColour::ButtonFace;
        look.Image = CellImage::None;
    }
    return look;
}

QRect ConfigGridModel::ImageRect(const QRect& cell, const QSize& image)
{
    // The image sits one pixel in from the cell's left edge, centred vertically. Example: cell top
    // 10, height 20 and image height 16 give an image top of 12.
    return QRect(cell.left() + 1, cell.top() + (cell.height() - image.height()) / 2, image.width(), image.height());
}

bool ConfigGridModel::CanSelect(int column, int row) const
{
    if (column < 1 || row < 1 || row >= RowCount || column >= ColumnCount)
        return false;
    // The address column can be selected only while side addresses are allowed.
    if (column == AddressColumn && !m_current.AllowSideAddr)
        return false;
    return IsActive(column, row);
}

bool ConfigGridModel::Select(int column, int row)
{
    if (!CanSelect(column, row))
        return false;
    const QPoint previous = m_selected;
    m_selected = {column, row};
    // Repaints only on a real move: the old cell (unless x is -1, nothing selected) and the new
    // one.
    if (previous != m_selected) {
        if (previous.x() >= 0)
            emit CellChanged(previous.x(), previous.y());
        emit CellChanged(column, row);
    }
    return true;
}

ConfigGridModel::PressAction ConfigGridModel::Press(int column, int row, bool onImage)
{
    // The address cell of a side without an address cannot be pressed. A press on a hose image
    // toggles it at once; any other press selects the cell and asks for an editor.
    if (!CanSelect(column, row) || (column == AddressColumn && Side(row).Addr == NoAddress))
        return PressAction::None;
    Select(column, row);
    if (IsHoseColumn(column) && onImage) {
        ToggleChecked(column, row);
        return PressAction::Toggled;
    }
    return PressAction::OpenEditor;
}

bool ConfigGridModel::ToggleSelected()
{
    // The count may have shrunk since the cell was selected: a hidden slot is
    // not switched.
    const auto [column, row] = std::pair(m_selected.x(), m_selected.y());
    if (!IsHoseColumn(column) || !CanSelect(column, row))
        return false;
    return ToggleChecked(column, row);
}

bool ConfigGridModel::CanEditSelected() const
{
    const int column = m_selected.x();
    const int row = m_selected.y();
    if (!CanSelect(column, row))
        return false;
    // Same rule as in Press: an address cell is editable only when its side has an address.
    return column != AddressColumn || Side(row).Addr != NoAddress;
}

bool ConfigGridModel::ToggleChecked(int column, int row)
{
    // The count is not checked here; Press and ToggleSelected check with CanSelect before calling.
    if (!IsHoseColumn(column) || row < 1 || row >= RowCount)
        return false;
    HoseRecord& hose = Side(row).Hoses[column - 2];
    hose.Checked = hose.Checked ? 0 : 1;
    Text(column, row) = QString::number(hose.Addr);
    emit CellChanged(column, row);
    return true;
}

bool ConfigGridModel::FinishEdit(int column, int row, const QString& text)
{
    // A cancelled edit changes nothing.
    if (m_editCancelled || !IsDataCell(column, row))
        return false;
    bool ok = false;
    // Text that is not a number is taken as NoAddress and judged by the range check below.
    int value = text.toInt(&ok);
    if (!ok)
        value = NoAddress;
    // A side address above 99 would make the next read take the controller
    // for one without side addresses.
    const int last = column == AddressColumn ? SideAddressMax : HoseAddressMax;
    // Out of range: the text and the record keep their old values and false is returned.
    if (value < 1 || value > last)
        return false;
    // The typed text is stored, not the parsed number, so "007" stays as typed while the address
    // becomes 7.
    Text(column, row) = text;
    if (column == AddressColumn)
        Side(row).Addr = std::uint8_t(value);
    else
        Side(row).Hoses[column - 2].Addr = std::uint8_t(value);
    emit CellChanged(column, row);
    return true;
}

bool ConfigGridModel::ChangeHoseCount(int row, int oldValue, int newValue)
{
    if (row < 1 || row >= RowCount || newValue < 0 || newValue > SlotsPerSide || oldValue < 0
        || oldValue > SlotsPerSide)
        return false;
    // An unchanged count succeeds without any signal.
    if (newValue == oldValue)
        return true;
    // The sum is taken in 64 bits, so a decrease cannot wrap the unsigned total. Example: with a
    // total of 10, a side going from 3 to 5 makes 12, which is checked against HosesMax before
    // anything changes.
    if (std::int64_t(m_current.TotalHoses) + newValue - oldValue > HosesMax) {
        // The count box and the record keep their old values; the view receives the message text.
        emit HoseLimitReached(LangString(1));
        return false;
    }
    m_current.TotalHoses = std::uint32_t(std::int64_t(m_current.TotalHoses) + newValue - oldValue);
    // The total is updated first, then the slots, then the box value.
    ApplyHoseCount(row, oldValue, newValue);
    m_countBox[row - 1] = newValue;
    emit CountBoxChanged(row);
    return true;
}

void ConfigGridModel::ApplyHoseCount(int row, int oldValue, int newValue)
{
    SideRecord& side = Side(row);
    const SideRecord& known = m_lastKnown[row - 1];
    side.Count = std::uint8_t(newValue);
    for (int h = 1; h <= SlotsPerSide; ++h) {
        HoseRecord& hose = side.Hoses[h - 1];
        // Slots whose baseline has an address keep that address as the count moves, so hoses the
        // controller knows are neither renumbered nor unchecked.
        const bool knownOnController = known.Hoses[h - 1].Addr != NoAddress;
        // When the count grows, newly shown slots without a known address take their slot number.
        // Example: going from 2 to 4 gives slots 3 and 4 the addresses 3 and 4.
        if (newValue > oldValue && h > oldValue && h <= newValue && !knownOnController) {
            hose.Addr = std::uint8_t(h);
        } else if (newValue < oldValue && h > newValue && h <= oldValue && !knownOnController) {
            // When the count shrinks, hidden slots without a known address lose their address and
            // their check.
            hose.Addr = NoAddress;
            hose.Checked = 0;
        }
        // Text, Enabled and a repaint are refreshed for every slot, not only for the ones that
        // changed.
        Text(h + 1, row) = QString::number(hose.Addr);
        hose.Enabled = h <= newValue ? 1 : 0;
        emit CellChanged(h + 1, row);
    }
    emit CellChanged(AddressColumn, row);
}

void ConfigGridModel::SetAllHosesChecked(bool on)
{
    for (int row = 1; row <= SideCountMax; ++row) {
        for (int h = 1; h <= SlotsPerSide; ++h) {
            HoseRecord& hose = Side(row).Hoses[h - 1];
            // Slots beyond the count (Enabled 0) are left as they are.
            if (!hose.Enabled)
                continue;
            hose.Checked = on ? 1 : 0;
            Text(h + 1, row) = QString::number(hose.Addr);
            emit CellChanged(h + 1, row);
        }
    }
}

void ConfigGridModel::SetCountBox(int row, int value, bool enabled)
{
    // row counts from 1, like the grid rows.
    m_countBox[row - 1] = value;
    m_countBoxEnabled[row - 1] = enabled;
    emit CountBoxChanged(row);
}

std::uint32_t ConfigGridModel::SumOfCounts() const
{
    std::uint32_t total = 0;
    // Unknown counts add nothing.
    for (const SideRecord& side : m_current.Sides)
        if (side.Count != CountUnknown)
            total += side.Count;
    return total;
}

void ConfigGridModel::FillConfigGrid()
{
    // Only side 1's count decides whether anything is known.
    if (m_current.Sides[0].Count == CountUnknown) {
        // Nothing known: the empty grid of the start.
        for (int row = 1; row <= SideCountMax; ++row) {
            // Collapses the side from what its box showed down to 0, clearing slot addresses the
            // baseline does not know.
            ApplyHoseCount(row, m_countBox[row - 1], 0);
            SetCountBox(row, 0, false);
            // Texts are cleared after ApplyHoseCount, which has just written numbers into them.
            for (int column = AddressColumn; column <= LastHoseColumn; ++column)
                Text(column, row).clear();
        }
        m_current.TotalHoses = 0;
        emit GridReset();
        return;
    }
    // Counts are set from the record as a whole, so the hose limit is
    // checked against the new total, never against a half-replaced one.
    for (int row = 1; row <= SideCountMax; ++row)
        ShowSide(row);
    m_current.TotalHoses = SumOfCounts();
    emit GridReset();
}

void ConfigGridModel::ShowSide(int row)
{
    const SideRecord& side = Side(row);
    Text(AddressColumn, row) = AddressText(side.Addr);
    // A count above the number of slots is shown as a full side.
    const int count = qMin<int>(side.Count, SlotsPerSide);
    // Laid out from 0, so slots up to the count whose baseline has no address take their slot
    // number, whatever the record held.
    ApplyHoseCount(row, 0, count);
    // The box is enabled only when the record says the count is writable.
    SetCountBox(row, count, m_current.CountWritable != 0);
}

void ConfigGridModel::FinishSideBySide(const std::array<bool, SideCountMax>& shown)
{
    for (int row = 1; row <= SideCountMax; ++row) {
        // Sides not yet shown are shown now. For sides already shown, only the box's enabled state
        // is brought in line with CountWritable, with a signal only when it differs.
        if (!shown[row - 1])
            ShowSide(row);
        else if (const bool writable = m_current.CountWritable != 0; m_countBoxEnabled[row - 1] != writable)
            SetCountBox(row, m_countBox[row - 1], writable);
    }
    // Unlike the other fills, no GridReset is emitted here.
    m_current.TotalHoses = SumOfCounts();
}

void ConfigGridModel::ShowLoadedTemplate()
{
    for (int row = 1; row <= SideCountMax; ++row) {
        SideRecord& side = Side(row);
        Text(AddressColumn, row) = AddressText(side.Addr);
        bool boxEnabled = true;
        // An unknown count in a template becomes 4 in both the record and the baseline, and the
        // box is disabled.
        if (side.Count == CountUnknown) {
            side.Count = 4;
            m_lastKnown[row - 1].Count = 4;
            boxEnabled = false;
        }
        const int count = qMin<int>(side.Count, SlotsPerSide);
        // The slots are laid out as if the count had grown from nothing, so
        // what the grid shows does not depend on what it showed before.
        ApplyHoseCount(row, 0, count);
        SetCountBox(row, count, boxEnabled);
    }
    m_current.TotalHoses = SumOfCounts();
    emit GridReset();
}
