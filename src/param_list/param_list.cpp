/*
 * Holds the parameter rows built from the catalogue and turns a typed or loaded text into the wire
 * and display text that is sent to the controller. BuildRows makes one row per listed entry; Fill
 * and FillKeeping wrap it and emit RowsReset. KeepValues and FillKeeping carry values across a
 * catalogue rebuild, matching rows by catalogue index and code. CheckValue is the one path from
 * text to wire text, and LoadValue uses it for template values. The single-row setters go through
 * MutableRow, which ignores an index outside the list, and each of them emits RowChanged.
 */
#include "param_list/param_list.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "params/param_catalogue.h"
#include "params/param_help.h"
#include "params/param_values.h"

#include <algorithm>

namespace {
// Digits typed after the decimal comma of a number ("2,555" has 3).
int DecimalsTyped(const QString& text)
{
    const QString trimmed = TrimBlanks(text);
    const qsizetype comma = trimmed.indexOf(QLatin1Char(','));
    // With no comma the count is 0, and a trailing comma ("2,") also gives 0.
    return comma < 0 ? 0 : int(trimmed.size() - comma - 1);
}

// An empty text counts as all digits, so callers that need a value test for emptiness themselves.
bool AllDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

QString RowValueMessage(const RowValue& value, const QString& text)
{
    // Numbers from 225 up, including the 400s below, are own messages and take the typed text as
    // their argument; 24 and 68 get the allowed values appended.
    if (value.Message >= 225)
        return FormatMessage(OwnMessage(value.Message), QStringList {text});
    if (value.Message == 24 || value.Message == 68)
        return WithAllowedValues(LangString(value.Message), value.Allowed);
    return LangString(value.Message);
}

QString ParamCodeText(int code)
{
    // "3" becomes "03", while "443" keeps its three digits.
    return QString::number(code).rightJustified(2, QLatin1Char('0'));
}

bool IsValueMarker(const QString& text)
{
    // The emptiness test keeps an unread empty cell from ever counting as a marker.
    return !text.isEmpty() && (text == LangString(19) || text == LangString(223));
}

ParamListModel::ParamListModel(QObject* parent)
    : QObject(parent)
{
}

void ParamListModel::Fill()
{
    BuildRows();
    emit RowsReset();
}

KeptParamValues ParamListModel::KeepValues() const
{
    KeptParamValues kept;
    // Sized to the whole catalogue and indexed by CatalogueIndex, so rows without an entry leave
    // their slot with Code -1.
    kept.Rows.resize(ParDefs().size());
    for (int i = 0; i < RowCount(); ++i) {
        const ParamRow& row = m_rows.at(i);
        const TParam* entry = Entry(i);
        if (!entry)
            continue;
        KeptParamValues::Row& k = kept.Rows[row.CatalogueIndex];
        k.Code = entry->Code;
        k.Text = row.Value;
        k.Changed = row.Changed;
        k.Failed = row.Failed;
        k.TemplateRefused = row.TemplateRefused;
        k.RefusedValue = row.RefusedValue;
        if (row.Value.isEmpty())
            continue;
        for (const int marker : {19, 223}) {
            if (row.Value == LangString(marker)) {
                k.ValueKind = KeptParamValues::Row::Kind::Marker;
                k.Number = marker;
            }
        }
        // Only a value that is not a marker is looked up among the option texts; any other value
        // stays Kind::Text.
        if (k.ValueKind == KeptParamValues::Row::Kind::Text && entry->Format == FormatOptions) {
            if (const qsizetype place = SplitOptions(entry->Options).indexOf(row.Value); place >= 0) {
                k.ValueKind = KeptParamValues::Row::Kind::Option;
                k.Number = int(place);
            }
        }
    }
    return kept;
}

void ParamListModel::FillKeeping(const KeptParamValues& kept)
{
    BuildRows();
    for (int i = 0; i < RowCount(); ++i) {
        ParamRow& row = m_rows[i];
        const TParam* entry = Entry(i);
        // A row beyond the kept list, which happens when the rebuilt catalogue is longer, starts
        // empty.
        if (!entry || row.CatalogueIndex >= kept.Rows.size())
            continue;
        const KeptParamValues::Row& k = kept.Rows.at(row.CatalogueIndex);
        // The same place in a catalogue built with other internal entries
        // may hold another code: nothing is given to a stranger.
        if (k.Code != entry->Code)
            continue;
        // The plain text goes in first. A marker or option then replaces it with the new
        // language's text, and an option place beyond the new list leaves the old text in place.
        row.Value = k.Text;
        if (k.ValueKind == KeptParamValues::Row::Kind::Marker) {
            row.Value = LangString(k.Number);
        } else if (k.ValueKind == KeptParamValues::Row::Kind::Option) {
            const QStringList options = SplitOptions(entry->Options);
            if (k.Number < options.size())
                row.Value = options.at(k.Number);
        }
        row.Changed = k.Changed;
        row.Failed = k.Failed;
        row.TemplateRefused = k.TemplateRefused;
        row.RefusedValue = k.RefusedValue;
    }
    emit RowsReset();
}

void ParamListModel::BuildRows()
{
    m_rows.clear();
    const TParams& defs = ParDefs();
    int number = 0;
    for (int i = 0; i < defs.size(); ++i) {
        const TParam& entry = defs.at(i);
        if (!entry.Listed)
            continue;
        ParamRow row;
        // A no-row entry still gets a row, but with number 0, empty code text and CatalogueIndex
        // -1, so Entry returns nullptr for it. The numbering counts numbered rows only: for listed
        // entries A, no-row, B the numbers are 1, none, 2.
        if (entry.Format != FormatNoRow) {
            row.Number = ++number;
            row.CodeText = ParamCodeText(entry.Code);
            row.NameText = entry.Name + entry.UnitSuffix;
            row.CatalogueIndex = i;
        }
        m_rows.append(row);
    }
}

const TParam* ParamListModel::Entry(int row) const
{
    if (!ValidRow(row))
        return nullptr;
    const int index = m_rows.at(row).CatalogueIndex;
    const TParams& defs = ParDefs();
    return index >= 0 && index < defs.size() ? &defs.at(index) : nullptr;
}

int ParamListModel::FindRowByCode(const QString& codeText) const
{
    for (int i = 0; i < RowCount(); ++i)
        if (!m_rows.at(i).CodeText.isEmpty() && m_rows.at(i).CodeText == codeText)
            return i;
    return -1;
}

int ParamListModel::FindRowByCode(int code) const
{
    for (int i = 0; i < RowCount(); ++i) {
        const TParam* entry = Entry(i);
        if (entry && entry->Code == code)
            return i;
    }
    return -1;
}

RowLook ParamListModel::Look(int row) const
{
    if (!ValidRow(row))
        return RowLook::Normal;
    // A failed row is drawn red even when it also holds a marker.
    if (m_rows.at(row).Failed)
        return RowLook::Failed;
    return HoldsMarker(row) ? RowLook::Grey : RowLook::Normal;
}

bool ParamListModel::HoldsMarker(int row) const
{
    return ValidRow(row) && IsValueMarker(m_rows.at(row).Value);
}

bool ParamListModel::Writable(int row) const
{
    const TParam* entry = Entry(row);
    if (!entry || entry->ReadOnly)
        return false;
    const QString& value = m_rows.at(row).Value;
    return !value.isEmpty() && !IsValueMarker(value);
}

int ParamListModel::ChangedCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const ParamRow& row) { return row.Changed; }));
}

RowValue ParamListModel::CheckValue(int row, const QString& text) const
{
    RowValue result;
    const TParam* entry = Entry(row);
    if (!entry) {
        result.Message = MsgNoEntry;
        return result;
    }
    // Every such row is refused with message 20 before any format check is made.
    if (entry->ReadOnly || entry->Format == FormatVersion || entry->Format == FormatNoRow) {
        result.Message = 20;
        return result;
    }
    const int code = entry->Code;
    result.Allowed = ParamAllowedText(*entry);
    QString wire;
    switch (entry->Format) {
    case FormatOptions: {
        const std::optional<QString> index = ParamWireText(code, text, WireSource::ListCell);
        if (!index) {
            result.Message = MsgOptionNotFound;
            return result;
        }
        wire = *index;
        break;
    }
    case FormatDigitPair: {
        const ParamInputCheck check = CheckDigitPairInput(code, text);
        if (!check.Accepted()) {
            result.Message = check.Message;
            return result;
        }
        wire = check.WireText;
        break;
    }
    default: {
        const ParamInputCheck check = CheckParamInput(code, text);
        if (!check.Accepted()) {
            result.Message = check.Message;
            return result;
        }
        // The wire text carries exactly the format's decimals: a value with
        // more of them cannot be sent without changing it.
        if (DecimalsTyped(check.Text) > (entry->Format == FormatFixedPoint ? entry->Decimals : 0)) {
            result.Message = MsgTooManyDecimals;
            return result;
        }
        wire = check.WireText;
        break;
    }
    }
    // "-0" and "-0,00" are the value 0; any other sign is no wire text.
    if (wire.startsWith(QLatin1Char('-')) && AllDigits(wire.mid(1)) && wire.mid(1).toLongLong() == 0)
        wire = wire.mid(1);
    if (wire.isEmpty() || !AllDigits(wire)) {
        result.Message = 24;
        return result;
    }
    // The value is limited to six digits; the longer text is refused through the own message 225,
    // formatted with the typed text.
    if (wire.size() > 6) {
        result.Message = 225;
        return result;
    }
    result.Wire = wire;
    // The display text is built from the wire padded to six digits ("255" goes in as "000255"), so
    // every path shows what is actually sent.
    result.Display = ParamDisplayText(code, wire.rightJustified(6, QLatin1Char('0')));
    // A wire text that has no display text is refused with 24, and its wire is cleared so nothing
    // is sent.
    if (result.Display.isEmpty()) {
        result.Message = 24;
        result.Wire.clear();
    }
    return result;
}

ParamRow* ParamListModel::MutableRow(int row)
{
    return ValidRow(row) ? &m_rows[row] : nullptr;
}

void ParamListModel::SetValue(int row, const QString& text)
{
    if (ParamRow* r = MutableRow(row)) {
        r->Value = text;
        emit RowChanged(row);
    }
}

void ParamListModel::TakeReadValue(int row, const QString& text)
{
    if (ParamRow* r = MutableRow(row)) {
        r->Value = text;
        r->Changed = false;
        r->Failed = false;
        ClearRefused(*r);
        emit RowChanged(row);
    }
}

void ParamListModel::TakeEdit(int row, const RowValue& value, bool lazy)
{
    if (ParamRow* r = MutableRow(row)) {
        r->Value = value.Display;
        // A lazy edit stays marked until write all sends it; a written edit clears the mark.
        r->Changed = lazy;
        r->Failed = false;
        ClearRefused(*r);
        emit RowChanged(row);
    }
}

void ParamListModel::ClearRefused(ParamRow& row)
{
    row.TemplateRefused = false;
    row.RefusedValue.clear();
}

void ParamListModel::SetChanged(int row, bool changed)
{
    if (ParamRow* r = MutableRow(row)) {
        r->Changed = changed;
        emit RowChanged(row);
    }
}

void ParamListModel::SetFailed(int row, bool failed)
{
    if (ParamRow* r = MutableRow(row)) {
        r->Failed = failed;
        emit RowChanged(row);
    }
}

RowValue ParamListModel::LoadValue(int row, const QString& text)
{
    RowValue value;
    const TParam* entry = Entry(row);
    if (!entry) {
        value.Message = MsgNoEntry;
        return value;
    }
    // An empty text empties the row, and a read-only row takes its text unchecked. Both drop any
    // earlier refusal, and the returned value stays accepted.
    if (text.isEmpty() || entry->ReadOnly) {
        value.Display = text;
        if (ParamRow* r = MutableRow(row))
            ClearRefused(*r);
        SetValue(row, text);
        return value;
    }
    value = CheckValue(row, text);
    // The changed mark is never touched here. A refused text leaves Value as it was and is only
    // remembered in RefusedValue, so write all lists the row as failed instead of sending its
    // older value.
    if (ParamRow* r = MutableRow(row)) {
        if (value.Accepted()) {
            r->Value = value.Display;
            ClearRefused(*r);
        } else {
            r->TemplateRefused = true;
            r->RefusedValue = text;
        }
        r->Failed = !value.Accepted();
        emit RowChanged(row);
    }
    return value;
}

void ParamListModel::ClearValues()
{
    // Emits RowChanged once per row rather than RowsReset, since the rows themselves stay in
    // place.
    for (int i = 0; i < RowCount(); ++i) {
        m_rows[i].Value.clear();
        m_rows[i].Changed = false;
        m_rows[i].Failed = false;
        ClearRefused(m_rows[i]);
        emit RowChanged(i);
    }
}
