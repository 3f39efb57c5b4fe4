#pragma once
// The rules of the configuration grid, without widgets: which cell is
// active, selectable and editable, how each cell looks, what a click, a key
// or a typed address does, and how the hose count of a side changes. The
// grid has 13 rows (captions, then sides 1..12) and 11 columns: the side
// caption, the side address, hose slots 1..8 and the hose count. The model
// works on the session's CurrentConfig and LastKnownSides; the grid widget
// only draws what Look() says and passes clicks and keys on.
#include "config/config_record.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

// The colours a cell is drawn with; the widget maps them to real colours.
enum class CellColour { White, Yellow, ButtonFace, Black };
enum class CellImage { None, Checked, NotChecked };

struct CellLook
{
    // Drawn like a caption: the grid's fixed colour, text centred.
    bool Caption = false;
    CellColour Background = CellColour::ButtonFace;
    CellColour Font = CellColour::Black;
    bool Bold = false;
    CellImage Image = CellImage::None;
    // False for a slot without a hose ("255"): the whole cell is filled with
    // the button face, image and text included.
    bool ShowText = true;
    // The address column ends with a button-face line on its right.
    bool RightBorder = false;
    // The cell holds the keyboard focus: framed, so arrow keys and Space
    // act on a cell the user can see.
    bool FocusFrame = false;

    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// What the address editors keep of a typed character: "." becomes ",";
// digits, ",", "-" and Backspace pass; anything else is dropped (nullopt).
std::optional<QChar> CellEditChar(QChar typed);

// A template's sides can be shown and written: every count 0..8 or unknown
// (255, shown as 4), and at most 48 hoses in all.
bool TemplateSidesUsable(const Sides& sides);

class ConfigGridModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int ColumnCount = 11;
    static constexpr int RowCount = 13;
    static constexpr int AddressColumn = 1;
    static constexpr int FirstHoseColumn = 2;
    static constexpr int LastHoseColumn = 9;
    static constexpr int CountColumn = 10;

    ConfigGridModel(ConfigRecord& current, Sides& lastKnown, QObject* parent = nullptr);

    const ConfigRecord& Config() const { return m_current; }
    const Sides& LastKnown() const { return m_lastKnown; }

    // Start-up: nothing known, every count box 0 and disabled, the address
    // cells empty, the slot cells "255"; the baseline equals the record.
    void Reset();

    // 1 when the controller knows side addresses, else 2: the address column
    // then behaves as a caption column.
    int FixedColumns() const { return m_current.AllowSideAddr ? 1 : 2; }
    // Text of a side or slot cell (rows and columns from 1); empty elsewhere.
    QString CellText(int column, int row) const;
    int CountBoxValue(int row) const { return m_countBox[row - 1]; }
    bool CountBoxEnabled(int row) const { return m_countBoxEnabled[row - 1]; }
    const std::array<bool, SideCountMax>& CountBoxesEnabled() const { return m_countBoxEnabled; }

    // Within the side's hose count (the address column always is, once the
    // count is known).
    bool IsActive(int column, int row) const;
    // The cell holds what the controller holds (LastKnownSides).
    bool EqualsBaseline(int column, int row) const;
    CellLook Look(int column, int row, bool focused) const;
    // What was changed and is not on the controller yet: each side whose
    // hose count differs from the baseline, each side address and each hose
    // within the count that does.
    int UnwrittenChanges() const;
    // Where the check-box image sits in a cell: one pixel from the left,
    // centred vertically.
    static QRect ImageRect(const QRect& cell, const QSize& image);

    // Selection: a side or slot cell within the count; the address column
    // only while side addresses are allowed.
    bool CanSelect(int column, int row) const;
    // Remembers an allowed cell as the selected one; false otherwise.
    bool Select(int column, int row);
    // (column, row) of the selected cell; (-1, -1) before the first.
    QPoint SelectedCell() const { return m_selected; }

    enum class PressAction { None, Toggled, OpenEditor };
    // A mouse button went down on a cell; onImage when the pointer lies on
    // the check-box image. Selects the cell, then toggles the hose or asks
    // for the editor.
    PressAction Press(int column, int row, bool onImage);
    // Space: toggles the selected hose slot.
    bool ToggleSelected();
    // Enter or F2 may open the editor on the selected cell.
    bool CanEditSelected() const;
    bool ToggleChecked(int column, int row);

    // The cell editor: receiving the focus or Enter clears the cancel flag,
    // Escape sets it. When the editor loses the focus with the flag clear,
    // an address (1..99 for a side, 1..127 for a hose) is stored and the
    // cell shows the text as typed; anything else changes nothing. True when
    // stored.
    void EditorFocused() { m_editCancelled = false; }
    void AcceptEdit() { m_editCancelled = false; }
    void CancelEdit() { m_editCancelled = true; }
    bool EditCancelled() const { return m_editCancelled; }
    bool FinishEdit(int column, int row, const QString& text);

    // The user steps the count box of a row to newValue. Refused (with the
    // hose-limit message) when the total would pass 48 hoses. Slots that
    // come into the count get their slot number as address unless the
    // controller knows them; slots that leave it are forgotten unless the
    // controller knows them.
    bool ChangeHoseCount(int row, int oldValue, int newValue);

    // Switches every hose within the counts on or off.
    void SetAllHosesChecked(bool on);

    // Shows CurrentConfig after a read (or the empty state after a failed
    // one, when side 1's count is unknown).
    void FillConfigGrid();
    // A read shows its sides as it goes: side row of CurrentConfig as the
    // read has filled it (address, hose slots, count box). Then, once the
    // read has succeeded, FinishSideBySide shows the sides it did not reach
    // (shown false), the count boxes as the controller lets them be written
    // and the total: the grid then shows what FillConfigGrid would, while
    // only what changed is drawn again.
    void ShowSide(int row);
    void FinishSideBySide(const std::array<bool, SideCountMax>& shown);
    // Shows CurrentConfig after a template has become it and the baseline:
    // an unknown count becomes 4 in both, with its count box disabled.
    void ShowLoadedTemplate();

    // A value of LastKnownSides changed: the cell may change colour.
    void BaselineChanged(int column, int row) { emit CellChanged(column, row); }

signals:
    // A cell's text or look changed.
    void CellChanged(int column, int row);
    // A count box's value or enabled state changed.
    void CountBoxChanged(int row);
    // Every cell may have changed (fixed columns, a whole new record).
    void GridReset();
    // A count change was refused: the text for a warning status.
    void HoseLimitReached(const QString& message);

private:
    SideRecord& Side(int row) { return m_current.Sides[row - 1]; }
    const SideRecord& Side(int row) const { return m_current.Sides[row - 1]; }
    QString& Text(int column, int row) { return m_texts[row - 1][column - 1]; }
    // The slot rules of a count change, without the limit.
    void ApplyHoseCount(int row, int oldValue, int newValue);
    void SetCountBox(int row, int value, bool enabled);
    std::uint32_t SumOfCounts() const;

    ConfigRecord& m_current;
    Sides& m_lastKnown;
    std::array<std::array<QString, ColumnCount - 2>, SideCountMax> m_texts {};
    std::array<int, SideCountMax> m_countBox {};
    std::array<bool, SideCountMax> m_countBoxEnabled {};
    QPoint m_selected {-1, -1};
    bool m_editCancelled = false;
};
