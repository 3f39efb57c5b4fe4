#pragma once
// A fleet run's progress on standard error: one line per station while it
// runs (station, step, percent), never one counter for all. On a terminal
// the running stations' lines are redrawn in place, a few times a second;
// elsewhere (a log, a pipe, cron's mail) a line is written when a station
// starts a step and when it ends, so the record reads in order.
#include "fleet/fleet_run.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <vector>

class FleetConsole
{
public:
    // names: the stations in the run's order.
    FleetConsole(const QStringList& names, std::FILE* out, bool terminal);
    ~FleetConsole();

    // A station's progress (the run calls it from the stations' threads,
    // one at a time).
    void Show(const FleetProgress& progress);
    // The run is over: the running lines are cleared.
    void Close();

private:
    struct Line
    {
        QString Step;
        int Percent = -1;
        bool Running = false;
    };
    QString Text(int station) const;
    void Redraw(bool now);

    QStringList m_names;
    std::vector<Line> m_lines;
    std::FILE* m_out;
    bool m_terminal;
    int m_nameWidth = 0;
    QStringList m_ended; // stations ended since the block was drawn
    int m_drawn = 0; // lines of the running block on the terminal now
    QElapsedTimer m_sinceDrawn;
};
