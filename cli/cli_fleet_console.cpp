#include "cli/cli_fleet_console.h"

#include <algorithm>

namespace {
// The running block is redrawn at most this often: a terminal is read by
// eye, and 64 stations each stepping a percent would flood it.
constexpr qint64 RedrawEveryMs = 200;
} // namespace

FleetConsole::FleetConsole(const QStringList& names, std::FILE* out, bool terminal)
    : m_names(names)
    , m_lines(size_t(names.size()))
    , m_out(out)
    , m_terminal(terminal)
{
    for (const QString& name : names)
        m_nameWidth = std::max(m_nameWidth, int(name.size()));
}

FleetConsole::~FleetConsole()
{
    Close();
}

QString FleetConsole::Text(int station) const
{
    const Line& line = m_lines[size_t(station)];
    QString text = QStringLiteral("%1  %2").arg(m_names[station], -m_nameWidth).arg(line.Step);
    // A log gets a line as a step starts: its percent would always be 0.
    if (m_terminal && line.Percent >= 0)
        text += QStringLiteral(" %1%").arg(line.Percent);
    return text;
}

void FleetConsole::Show(const FleetProgress& progress)
{
    if (progress.Station < 0 || progress.Station >= int(m_lines.size()))
        return;
    Line& line = m_lines[size_t(progress.Station)];
    if (progress.Ended) {
        line.Running = false;
        const QString ended = m_names[progress.Station].leftJustified(m_nameWidth) + QStringLiteral("  ") + progress.Outcome;
        if (!m_terminal) {
            std::fprintf(m_out, "%s\n", qPrintable(ended));
            std::fflush(m_out);
            return;
        }
        // Above the running block, where it stays.
        m_ended << ended;
        Redraw(true);
        return;
    }
    const bool newStep = !line.Running || progress.Step != line.Step;
    line.Running = true;
    line.Step = progress.Step;
    line.Percent = progress.Percent;
    if (!m_terminal) {
        if (newStep)
            std::fprintf(m_out, "%s\n", qPrintable(Text(progress.Station)));
        std::fflush(m_out);
        return;
    }
    Redraw(newStep);
}

void FleetConsole::Redraw(bool now)
{
    if (!m_terminal) {
        std::fflush(m_out);
        return;
    }
    if (!now && m_sinceDrawn.isValid() && !m_sinceDrawn.hasExpired(RedrawEveryMs))
        return;
    m_sinceDrawn.start();
    QByteArray block;
    // Back to the block's first line, each line cleared as it is rewritten.
    if (m_drawn > 0)
        block += "\x1b[" + QByteArray::number(m_drawn) + "A";
    for (const QString& ended : std::as_const(m_ended))
        block += "\r\x1b[2K" + ended.toLocal8Bit() + "\n";
    m_ended.clear();
    int drawn = 0;
    for (int i = 0; i < int(m_lines.size()); ++i) {
        if (!m_lines[size_t(i)].Running)
            continue;
        block += "\r\x1b[2K" + Text(i).toLocal8Bit() + "\n";
        ++drawn;
    }
    // Lines of stations that have ended since: cleared below the block.
    block += "\x1b[J";
    m_drawn = drawn;
    std::fwrite(block.constData(), 1, size_t(block.size()), m_out);
    std::fflush(m_out);
}

void FleetConsole::Close()
{
    if (m_terminal && m_drawn > 0) {
        const QByteArray clear = "\x1b[" + QByteArray::number(m_drawn) + "A\r\x1b[J";
        std::fwrite(clear.constData(), 1, size_t(clear.size()), m_out);
        std::fflush(m_out);
        m_drawn = 0;
    }
}
