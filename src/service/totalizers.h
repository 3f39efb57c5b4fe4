#pragma once
// The totalizer table: one reading per side 1..12 and hose slot 1..8, the
// run that reads every switched-on hose of a configuration into it, how a
// reading is shown, and its ";"-separated file.
#include "config/config_record.h"
#include "link/job.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>

struct TotalizerCell
{
    // The counter in hundredths of a litre, when the reply held one.
    std::optional<qint32> Counter;
    ExchangeResult Result = Results::Ok;
    bool Pending = true; // not read in the current run
};

// How a reading is shown: its background in the grid.
enum class CellQuality
{
    Pending,  // button face, no text
    Valid,    // white: result 0
    NotValid, // yellow: result 18 with a counter
    Error,    // red: "Err: " and the result
};

class TotalizerTable
{
public:
    TotalizerTable() { Reset(); }
    // Every cell back to no value, result 0, pending.
    void Reset();
    // side 1..12, slot 1..8.
    TotalizerCell& At(int side, int slot) { return m_cells[side - 1][slot - 1]; }
    const TotalizerCell& At(int side, int slot) const { return m_cells[side - 1][slot - 1]; }

private:
    std::array<std::array<TotalizerCell, SlotsPerSide>, SideCountMax> m_cells;
};

CellQuality Quality(const TotalizerCell& cell);
// The number a reading stands for, in hundredths: the counter, or for a
// reading marked not valid 1 000 000 litres minus the counter (0 stays 0).
// None for a pending or failed cell.
std::optional<qint64> ShownHundredths(const TotalizerCell& cell);
// Hundredths as a fixed-point number with 2 decimals and the given
// separator, no group separator: 100000 -> "1000,00".
QString HundredthsText(qint64 hundredths, const QString& decimalPoint);
// The text of a grid cell: empty, the number, or "Err: " and the result.
QString CellText(const TotalizerCell& cell, const QString& decimalPoint);

// The slots read on a side: its count, where a count above 8 (unknown after
// a failed configuration read) counts as 0.
int SlotsToRead(const SideRecord& side);
// A hose a run reads: switched on, enabled and with an address (1..127).
bool HoseToRead(const HoseRecord& hose);
// The hoses a run reads: HoseToRead within their side's count.
int HosesToRead(const ConfigRecord& config);

// Resets the table and reads every hose counted by HosesToRead, sides and
// slots in order, with readings marked not valid accepted. The gauge runs to
// that count; the cancel flag is tested after every reading, and the cells
// not reached stay pending. A failed reading does not stop the run; a port
// that failed does.
// The outcome: Done the hoses read; Failed a line for each failed reading
// (a result other than 0 and 18, or 18 without a counter); Result Cancelled
// when the cancel flag stopped the run, else the first failed reading's
// result; PortFailure the system's reason when the port failed.
JobOutcome ReadTotalizers(JobContext& context, const ConfigRecord& config, TotalizerTable& table,
                          const QString& caption = QString());

// The totalizer window's and nm40-cli's whole run: the configuration of
// sides and hoses first (when ReadConfigurationFirst), then the totalizers
// of the hoses it names.
struct TotalizersJob : JobContext
{
    // The configuration as last read from the controller (see ConfigJob).
    Sides& LastKnownSides;
    bool ReadConfigurationFirst = true;
    // The configuration read has ended: true when it was read.
    std::function<void(bool read)> ConfigurationRead {};
};

// How the run ended: ReadTotalizers' outcome, or the configuration read's.
struct TotalizersOutcome : JobOutcome
{
    // The configuration was read (or was not to be read): the table holds
    // what the run read, the cells not reached stay pending.
    bool ConfigurationKnown = false;
};

// Runs the job into config and table, its progress captioned "Чтение
// конфигурации" and then 501. The outcome says what the user is told: a
// configuration read stopped by the cancel flag, quietly; one that failed,
// a warning, 860 and the failure; a port that failed while the totalizers
// were read, its system's reason (an error; Done the hoses read by then);
// else 502 when no hose is switched on, and nothing more (a failed reading
// shows in its cell; Result is still the first failed reading's).
TotalizersOutcome ReadConfigurationAndTotalizers(TotalizersJob& job, ConfigRecord& config, TotalizerTable& table);

// The table as the saved file: a header line of hose captions, then one line
// per side 1..12 with eight cells, each followed by ";". A cell holds a
// number only for results 0 and 18 with a counter. Windows-1251, CR LF.
QByteArray TotalizersCsv(const TotalizerTable& table, const QString& decimalPoint);
// Writes the file through a temporary one, so a failure keeps the old file:
// FileNotWritten, the message naming the file and the system's reason.
FileOutcome SaveTotalizersCsv(const QString& path, const TotalizerTable& table, const QString& decimalPoint);
