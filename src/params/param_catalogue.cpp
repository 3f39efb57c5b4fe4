/*
 * Builds the process-wide parameter catalogue from a fixed table of rows. Each row gets its name,
 * description, option list and unit from the active parameter-text table, and service rows are
 * appended when the internal-mode gate is on. ParDefs rebuilds the catalogue lazily when the
 * language generation has moved, and FindParam and CatalogueName search it by code. ParamAddress
 * maps an entry's level to the network address it is read or written at. All shared state sits in
 * one static CatalogueState behind a recursive lock, and tests can force the gate or empty the
 * catalogue.
 */
#include "params/param_catalogue.h"

#include "base/lang_table.h"

#include <QtGlobal>

#include <mutex>

#ifdef Q_OS_WIN
#include <QLibrary>
#include <windows.h>
#endif

namespace {
// Limits and defaults are kept in display form with a decimal comma; HasUnit decides whether a
// unit-suffix text is looked up for the row.
struct CatalogueRow
{
    quint16 Code;
    quint8 Level;
    bool ReadOnly;
    quint8 Format;
    quint8 Decimals;
    const char* MinValue;
    const char* MaxValue;
    const char* DefaultValue;
    bool HasUnit;
};

constexpr bool RO = true;
constexpr bool RW = false;

// The entries every run has, in page order.
constexpr CatalogueRow Rows[] = {
    {22, LevelSide, RW, FormatFixedPoint, 2, "0", "2,55", "0", true},
    {32, LevelSide, RW, FormatFixedPoint, 2, "0", "4,95", "0", true},
    {579, LevelHose, RO, FormatInteger, 0, "0", "9999", "", false},
    {3, LevelDevice, RO, FormatInteger, 0, "", "", "", false},
    {4, LevelDevice, RO, FormatVersion, 0, "", "", "", false},
    {5, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {6, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {7, LevelDevice, RW, FormatOptions, 0, "", "", "3", true},
    {8, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {9, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {10, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {11, LevelDevice, RW, FormatOptions, 0, "", "", "1", false},
    {12, LevelDevice, RW, FormatInteger, 0, "0", "60", "0", true},
    {13, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {14, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {15, LevelDevice, RO, FormatInteger, 0, "0", "65535", "", false},
    {16, LevelDevice, RO, FormatInteger, 0, "0", "255", "", false},
    {17, LevelDevice, RO, FormatInteger, 0, "0", "65535", "", false},
    {18, LevelDevice, RW, FormatOptions, 0, "", "", "", false},
    {19, LevelDevice, RO, FormatInteger, 0, "1", "65535", "", false},
    {20, LevelDevice, RO, FormatInteger, 0, "0", "65535", "", false},
    {21, LevelDevice, RW, FormatOptions, 0, "", "", "1", false},
    {23, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {24, LevelDevice, RW, FormatOptions, 0, "", "", "2", false},
    {25, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {30, LevelDevice, RW, FormatFixedPoint, 2, "0", "0,5", "0", false},
    {31, LevelDevice, RW, FormatInteger, 0, "0", "3", "0", false},
    {33, LevelDevice, RW, FormatDigitPair, 0, "10", "60", "2 / 2", false},
    {34, LevelDevice, RW, FormatDigitPair, 0, "10", "60", "4 / 2", false},
    {35, LevelDevice, RW, FormatOptions, 0, "", "", "2", false},
    {36, LevelDevice, RW, FormatInteger, 0, "0", "999", "999", true},
    {37, LevelDevice, RW, FormatInteger, 0, "0", "999", "999", true},
    {39, LevelDevice, RW, FormatDigitPair, 0, "00", "99", "4 / 2", false},
    {40, LevelDevice, RW, FormatDigitPair, 0, "00", "99", "4 / 2", false},
    {41, LevelDevice, RW, FormatDigitPair, 0, "00", "99", "4 / 2", false},
    {42, LevelDevice, RW, FormatOptions, 0, "", "", "3", true},
    {43, LevelDevice, RW, FormatInteger, 0, "0", "999999", "0", true},
    {44, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {45, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {46, LevelDevice, RW, FormatInteger, 0, "00", "20", "0", false},
    {47, LevelDevice, RW, FormatOptions, 0, "", "", "0", false},
    {443, LevelDevice, RW, FormatDigitPair, 0, "10", "60", "3 / 3", false},
    {500, LevelDevice, RW, FormatInteger, 0, "0", "999999", "9249", false},
    {581, LevelDevice, RW, FormatInteger, 0, "0", "200", "5", true},
};

// Service entries of internal mode; their names are fixed and never
// translated.
struct InternalRow
{
    CatalogueRow Row;
    const char* Name;
};

// These rows are appended after Rows, and only when InternalModeOn is true at build time.
const InternalRow InternalRows[] = {
    {{547, LevelDevice, RW, FormatInteger, 0, "1", "15", "4", false}, "***Количество попыток отправить пакет"},
    {{548, LevelDevice, RW, FormatInteger, 0, "0", "1000", "0", false}, "***Пауза между ответом и запросом"},
    {{669, LevelDevice, RO, FormatInteger, 0, "0", "999999", "0", false}, "***Остаток стека данных"},
    {{670, LevelDevice, RO, FormatInteger, 0, "0", "999999", "0", false}, "***Остаток стека вызовов"},
};

// Option texts of code 24 are the decimal factors themselves and do not
// depend on the language.
const char DecimalFactorOptions[] = "\"0,01\";\"0,1\";\"1\";\"10\";\"100\"";

// Copies only the fixed columns; Name, Description, Options and UnitSuffix stay empty for the
// caller to fill.
TParam FromRow(const CatalogueRow& row)
{
    TParam param;
    param.Level = row.Level;
    param.Code = row.Code;
    param.ReadOnly = row.ReadOnly;
    param.Listed = true;
    param.Format = row.Format;
    param.Decimals = row.Decimals;
    param.MaxValue = QString::fromUtf8(row.MaxValue);
    param.MinValue = QString::fromUtf8(row.MinValue);
    param.DefaultValue = QString::fromUtf8(row.DefaultValue);
    return param;
}

// The catalogue of the process. Jobs on several lines read it at once; it
// is built again only on the first use after a language was applied (which
// the faces do while no job runs), under the lock, so two first uses never
// build it together.
struct CatalogueState
{
    // Recursive because one thread nests it: ParDefs holds it while calling BuildParamCatalogue,
    // which locks again and calls InternalModeOn, which locks a third time; a plain mutex would
    // deadlock here.
    std::recursive_mutex Lock;
    TParams Defs;
    quint64 BuiltGeneration = 0;      // of the language the texts came from
    // Empty means not yet evaluated; InternalModeOn fills it on first use.
    std::optional<bool> InternalMode; // evaluated or forced
};

CatalogueState& State()
{
    // A function-local static is initialised once, on the first call, even when several threads
    // call at the same time.
    static CatalogueState state;
    return state;
}

#ifdef Q_OS_WIN
// The workgroup or domain the computer belongs to, from the network
// management library loaded at run time; empty when anything fails.
QString WorkgroupName()
{
    // Mirrors the level-100 workstation record that NetWkstaGetInfo returns when asked for level
    // 100, as it is below.
    struct WkstaInfo100
    {
        DWORD PlatformId;
        LPWSTR ComputerName;
        LPWSTR LanGroup;
        DWORD VerMajor;
        DWORD VerMinor;
    };
    using GetInfoFn = DWORD(WINAPI*)(LPWSTR, DWORD, LPBYTE*);
    using FreeFn = DWORD(WINAPI*)(LPVOID);

    // Resolving both functions at run time avoids a link-time dependency; if either is missing,
    // the result is an empty name.
    QLibrary library(QStringLiteral("netapi32"));
    auto getInfo = reinterpret_cast<GetInfoFn>(library.resolve("NetWkstaGetInfo"));
    auto freeBuffer = reinterpret_cast<FreeFn>(library.resolve("NetApiBufferFree"));
    if (!getInfo || !freeBuffer)
        return {};
    LPBYTE buffer = nullptr;
    QString name;
    // A return of 0 is success. The buffer belongs to the network library and must be released
    // with NetApiBufferFree, which is why it is freed whenever it was set.
    if (getInfo(nullptr, 100, &buffer) == 0 && buffer) {
        const auto* info = reinterpret_cast<const WkstaInfo100*>(buffer);
        if (info->LanGroup)
            name = QString::fromWCharArray(info->LanGroup);
    }
    if (buffer)
        freeBuffer(buffer);
    return name;
}
#endif
} // namespace

const TParams& ParDefs()
{
    // The catalogue follows the active language: built again on the first use
    // after a language was applied.
    CatalogueState& state = State();
    const std::lock_guard lock(state.Lock);
    // The generation is recorded before building, so if no text table is active the catalogue
    // keeps its previous content and is not retried until the next language is applied.
    if (state.BuiltGeneration != LanguageGeneration()) {
        state.BuiltGeneration = LanguageGeneration();
        if (const TextTable* texts = ActiveParamTexts()) {
            ParamTextScope scope(*texts);
            // BuildParamCatalogue reads its texts through ParamText while the scope object built
            // from this table is alive.
            BuildParamCatalogue();
        }
    }
    return state.Defs;
}

void BuildParamCatalogue()
{
    const std::lock_guard lock(State().Lock);
    TParams defs;
    defs.reserve(std::size(Rows) + std::size(InternalRows));
    for (const CatalogueRow& row : Rows) {
        TParam param = FromRow(row);
        // Text keys are the code times 100 plus a slot: for code 22 the name is 2201, the options
        // 2202, the description 2203 and the unit 2204.
        const int key = int(row.Code) * 100;
        param.Name = ParamText(key + 1);
        param.Description = ParamText(key + 3);
        // Only code 24 uses the fixed factor list; every other option row takes its text from slot
        // 2 and is passed through QuoteOptions.
        if (row.Format == FormatOptions)
            param.Options = row.Code == 24 ? QString::fromUtf8(DecimalFactorOptions)
                                           : QuoteOptions(ParamText(key + 2));
        if (row.HasUnit)
            param.UnitSuffix = ParamText(key + 4);
        defs.append(param);
    }
    if (InternalModeOn()) {
        for (const InternalRow& internal : InternalRows) {
            TParam param = FromRow(internal.Row);
            param.Name = QString::fromUtf8(internal.Name);
            defs.append(param);
        }
    }
    // The finished list replaces the old one in a single assignment under the lock.
    State().Defs = defs;
}

int FindParam(int code)
{
    // Codes outside the 16-bit range cannot match any entry and are reported as not found. The
    // search is linear and returns the first match.
    if (code < 0 || code > 0xFFFF)
        return -1;
    const TParams& defs = ParDefs();
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].Code == code)
            return i;
    return -1;
}

QString CatalogueName(quint32 code)
{
    // The range check comes before the conversion to int, so a large 32-bit code is never
    // narrowed.
    const int index = code > 0xFFFF ? -1 : FindParam(int(code));
    return index < 0 ? QString() : ParDefs().at(index).Name;
}

QString QuoteOptions(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("\"\"");
    QString quoted = text;
    if (!quoted.startsWith(QLatin1Char('"')))
        quoted.prepend(QLatin1Char('"'));
    // A lone quote is both first and last character only once: close it.
    if (!quoted.endsWith(QLatin1Char('"')) || quoted.size() == 1)
        quoted.append(QLatin1Char('"'));
    return quoted;
}

AddressedBy ParamAddressedBy(const TParam& param)
{
    switch (param.Level) {
    case LevelSide:
        return AddressedBy::Side;
    case LevelHose:
        return AddressedBy::Hose;
    case LevelDevice:
        // Device codes 3 and 4 are answered at the hose address; for example, code 3 with hoseAddr
        // 7 gives 7.
        return param.Code < 5 ? AddressedBy::Hose : AddressedBy::Controller;
    default:
        return AddressedBy::Controller;
    }
}

int ParamAddress(bool direct, const TParam& param, int sideNumber, int hoseAddr)
{
    // Direct access ignores the level entirely.
    if (direct)
        return hoseAddr;
    switch (ParamAddressedBy(param)) {
    case AddressedBy::Side:
        return sideNumber;
    case AddressedBy::Hose:
        return hoseAddr;
    case AddressedBy::Controller:
        break;
    }
    // Controller-addressed parameters use address 0.
    return 0;
}

int ParamAddress(bool direct, int code, int sideNumber, int hoseAddr)
{
    if (direct)
        return hoseAddr;
    const int index = FindParam(code);
    // An unknown code falls back to the hose address rather than to 0.
    if (index < 0)
        return hoseAddr;
    // Passes false because the direct case has already been handled above.
    return ParamAddress(false, ParDefs().at(index), sideNumber, hoseAddr);
}

bool InternalModeOn()
{
    const std::lock_guard lock(State().Lock);
    std::optional<bool>& mode = State().InternalMode;
    // Evaluated once and cached until ForceInternalMode(nullopt) or ResetParDefs clears it.
    if (!mode) {
#ifdef Q_OS_WIN
        mode = WorkgroupName() == QLatin1String(InternalWorkgroup);
#else
        mode = false;
#endif
    }
    return *mode;
}

void ForceInternalMode(std::optional<bool> on)
{
    const std::lock_guard lock(State().Lock);
    // The catalogue is not rebuilt here; the new gate takes effect on the next
    // BuildParamCatalogue.
    State().InternalMode = on;
}

void ResetParDefs()
{
    const std::lock_guard lock(State().Lock);
    State().Defs.clear();
    // Recording the current generation keeps ParDefs from rebuilding, so the catalogue stays empty
    // until the generation changes.
    State().BuiltGeneration = LanguageGeneration();
    State().InternalMode.reset();
}
