#pragma once
// The parameter list of the parameters page without its widgets: one row per
// listed catalogue entry, in catalogue order, with its running number, code
// text, name, value text and marks. The page draws it, the read and write
// jobs, the parameter templates and the command line work on it. The list
// holds the only copy of the values shown.
//
// A row's value text is the display text of a value (an option text, "2,55",
// "4 / 2"), one of the two markers (message 19 "< не поддерживается >", 223
// "< нет ответа >"), or empty while unread.
#include <QObject>
#include <QString>

#include <optional>

struct TParam;

// How a row is drawn.
enum class RowLook {
    Normal,
    Grey,   // its value is a marker: the controller lacks it or did not answer
    Failed, // its last write was refused or could not be made (red)
};

struct ParamRow
{
    int Number = 0;          // running number from 1; 0 for a row without number
    QString CodeText;        // the code with at least two digits ("03", "443"); empty without number
    QString NameText;        // name and unit suffix
    QString Value;           // display text, a marker, or empty
    int CatalogueIndex = -1; // index in ParDefs; -1 when the row has no entry
    bool Changed = false;    // edited and not yet written (the changed mark)
    bool Failed = false;     // its last write failed, or its value was refused
    // A template's value the row refused: the cell still shows an older
    // value, which "write all" must not send in the template's place. Kept
    // until the row takes a value (a read, an edit, a template's value).
    bool TemplateRefused = false;
    QString RefusedValue; // the refused text
};

// A value checked for a row, ready to be written.
struct RowValue
{
    // The message refusing the value: a number of the message table (own
    // messages included, see RowValueMessage); 0 when accepted.
    int Message = 0;
    QString Display; // display text of what is sent (the cell text after a commit)
    QString Wire;    // raw text to send, without the padding zeros
    QString Allowed; // the values the entry allows, named by an out-of-range refusal

    bool Accepted() const { return Message == 0; }
};

// The text of a check message; own messages take the value's text ("%s"),
// an out-of-range refusal names the allowed values.
QString RowValueMessage(const RowValue& value, const QString& text);

// The "Код" text of a code: decimal, at least two digits.
QString ParamCodeText(int code);

// True for the two marker texts a value cell may hold instead of a value.
bool IsValueMarker(const QString& text);

// Own message numbers of the value checks.
inline constexpr int MsgTooManyDecimals = 400; // more decimals than the format has
inline constexpr int MsgOptionNotFound = 401;  // not one of the option texts
inline constexpr int MsgNoEntry = 402;         // the row has no catalogue entry

// What the rows held, in a form that outlives a catalogue rebuild (a
// language switch): an option by its place in the option list, a marker by
// its message, any other value as its text (numbers, digit pairs and
// versions read alike in every language), and each row's marks.
struct KeptParamValues
{
    struct Row
    {
        int Code = -1;
        enum class Kind { Text, Option, Marker } ValueKind = Kind::Text;
        QString Text;    // the value text as it was shown
        int Number = -1; // the option's place, or the marker's message
        bool Changed = false;
        bool Failed = false;
        bool TemplateRefused = false;
        QString RefusedValue;
    };
    QList<Row> Rows; // by catalogue index; Code -1 where a row had none
};

class ParamListModel : public QObject
{
    Q_OBJECT
public:
    explicit ParamListModel(QObject* parent = nullptr);

    // Empties the list and adds one row per listed entry of the current
    // catalogue, values empty, no marks. An entry of the no-row format gets
    // an empty row without number. Call after every catalogue rebuild.
    void Fill();
    // Takes what the rows hold before the catalogue is rebuilt in another
    // language; FillKeeping gives it back to the rebuilt rows in that
    // language's texts (option texts and markers translated, the rest as it
    // was, the marks kept).
    KeptParamValues KeepValues() const;
    void FillKeeping(const KeptParamValues& kept);

    int RowCount() const { return int(m_rows.size()); }
    // Row by index; the index must be valid.
    const ParamRow& Row(int row) const { return m_rows.at(row); }
    bool ValidRow(int row) const { return row >= 0 && row < RowCount(); }
    // The catalogue entry of a row; nullptr for a row without entry, an index
    // beyond the catalogue or a row outside the list.
    const TParam* Entry(int row) const;
    // The row whose code text equals codeText exactly ("03", not "3"); -1.
    int FindRowByCode(const QString& codeText) const;
    // The row of a code; -1.
    int FindRowByCode(int code) const;

    RowLook Look(int row) const;
    // The row holds a marker instead of a value.
    bool HoldsMarker(int row) const;
    // The row is one that "write all" writes: an entry that is not read-only,
    // a value that is neither empty nor a marker.
    bool Writable(int row) const;
    // The rows edited and not yet written (the changed mark).
    int ChangedCount() const;

    // Runs the editor's checks on a text for the row: a typed number (integer
    // and fixed-point), a digit pair ("4 / 2", blanks where nothing was
    // typed) or an option text, whatever the row's format. Used alike for
    // what the editors hold, for the cell texts "write all" sends and for
    // template values, so every path sends the same bytes for the same
    // value. A fixed-point value is formatted with the entry's decimals;
    // more decimals than that are refused. A read-only row or a row without
    // entry refuses every text.
    RowValue CheckValue(int row, const QString& text) const;

    // Value changes. Each emits RowChanged.
    // The value text alone; marks stay.
    void SetValue(int row, const QString& text);
    // A value read from the controller (or a marker for a failed read): the
    // text replaces the old one and the marks are cleared, since what the
    // row shows is now what the controller holds.
    void TakeReadValue(int row, const QString& text);
    // An accepted edit: the display text goes into the cell. Lazy: marked as
    // changed, nothing sent. Otherwise it was written: the marks are cleared.
    void TakeEdit(int row, const RowValue& value, bool lazy);
    void SetChanged(int row, bool changed);
    void SetFailed(int row, bool failed);
    // Empties every value and mark.
    void ClearValues();
    // A value from outside the controller (a template) for a row. An empty
    // text empties the row; a read-only row takes the text as it is; a
    // writable row takes it only when CheckValue accepts it, shown as it
    // will be written, and is marked failed and template-refused (keeping
    // its old text) when not. The changed mark stays. Markers are the
    // caller's to skip. Returns the check (accepted for the first two cases).
    RowValue LoadValue(int row, const QString& text);

signals:
    // The rows were replaced (Fill).
    void RowsReset();
    // A row's value or marks changed.
    void RowChanged(int row);

private:
    // The rows of the current catalogue, values empty, without telling.
    void BuildRows();
    ParamRow* MutableRow(int row);
    static void ClearRefused(ParamRow& row);

    QList<ParamRow> m_rows;
};
