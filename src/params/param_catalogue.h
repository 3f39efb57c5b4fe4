#pragma once
// The parameter catalogue (ParDefs): every controller parameter the tool
// knows, with its level, access, display format, limits, default and texts in
// the current language. Its texts come from the active language, so it is
// rebuilt from scratch on its first use after a language was applied.
#include <QList>
#include <QString>

#include <optional>

// Where a parameter lives; decides the address it is read and written at.
enum ParamLevel : quint8 {
    LevelDevice = 0, // the controller itself
    LevelSide = 1,   // one dispenser side, addressed by its number
    LevelHose = 2,   // one hose, addressed by its network address
};

// How a value is shown and edited.
enum ParamFormat : quint8 {
    FormatInteger = 0,
    FormatFixedPoint = 1, // Decimals digits after a comma
    FormatOptions = 2,    // the option text whose index is the value
    FormatVersion = 3,    // a letter and three digits (code 4 only)
    FormatNoRow = 4,      // an empty row without number (no entry uses it)
    FormatDigitPair = 5,  // two digits joined by " / "
};

struct TParam
{
    quint8 Level = LevelDevice;
    quint16 Code = 0;
    bool ReadOnly = false;
    bool Listed = true;
    quint8 Format = FormatInteger;
    quint8 Decimals = 0;
    QString MaxValue;     // display form; empty = none
    QString MinValue;     // display form; empty = no range check at all
    QString DefaultValue; // for option lists the option index; empty = none
    QString Name;
    QString Options;      // "a";"b";... for option lists, else empty
    QString Description;
    QString UnitSuffix;
};

using TParams = QList<TParam>;

// The catalogue in its fixed order, which is also the order of the rows of
// the parameters page; empty until a language was applied.
const TParams& ParDefs();

// Empties the catalogue and fills it again, taking its texts through
// ParamText (the caller makes a parameter-text table active). The internal
// entries are appended when InternalModeOn.
void BuildParamCatalogue();

// Index of the first entry with that code, or -1.
int FindParam(int code);
// The catalogue's name of a code as a file or a controller gives it (any
// 32-bit number); empty for a code the catalogue lacks.
QString CatalogueName(quint32 code);

// The write password's own parameter: never read in a run, never kept in a
// template, a write of it changes the password the tool sends.
inline constexpr int PasswordCode = 500;

// Makes sure an option list starts and ends with a double quote; the empty
// text becomes "".
QString QuoteOptions(const QString& text);

// Network address at which a parameter is read or written. With direct set
// the hose address is used unchanged; a code without entry also goes to the
// hose address; side parameters go to the side number, hose parameters to
// the hose address, device parameters to 0 except codes below 5, which are
// answered at the hose address.
int ParamAddress(bool direct, int code, int sideNumber, int hoseAddr);
int ParamAddress(bool direct, const TParam& param, int sideNumber, int hoseAddr);
// What the address of a parameter (not direct) is taken from: the side
// number, the hose address, or neither (address 0).
enum class AddressedBy { Controller, Side, Hose };
AddressedBy ParamAddressedBy(const TParam& param);

// The internal-mode gate: on when the computer belongs to the service
// workgroup (InternalWorkgroup). Evaluated once per run; only Windows can
// tell, elsewhere it is off.
bool InternalModeOn();
inline constexpr char InternalWorkgroup[] = "ZAROD";
// Forces the gate (a value) or lets it be evaluated again (nullopt). For tests.
void ForceInternalMode(std::optional<bool> on);

// Empties the catalogue until the next language is applied and forgets any
// forced gate. For tests.
void ResetParDefs();
