#pragma once
// The commands of nm40-cli and their options, each once: a command's row
// gives its name, its lines of the command list of --help, the options it
// takes and its handler, so --help (and the manual page made from it), the
// options the command line understands and the dispatch cannot drift apart.
#include "link/port_settings.h"

#include <QStringList>

#include <span>

class CliRun;
class QCommandLineParser;

// An option of the command line.
struct CliOption
{
    const char* Name;                 // the long name, as the commands ask for it
    const char* Text;                 // its line in --help
    const char* ValueName = nullptr;  // none: a switch
    const char* Default = nullptr;
    const char* ShortName = nullptr;  // a one-letter alias shown before the name
    // Read by the run of every command (the port, the log, the password),
    // not only by the commands naming it.
    bool EveryCommand = false;
    // A time-out option: the field of the port settings it sets.
    int PortTimeouts::*Timeout = nullptr;
};

// Every option, in the order --help lists them.
std::span<const CliOption> CliOptions();

struct CliOutcome;
using CliHandler = CliOutcome (CliRun::*)(const QStringList& args);

struct CliCommand
{
    const char* Name;
    // Its lines of the command list in --help, as shown (indented, the
    // arguments and the text in their columns, one '\n' per line).
    const char* Usage;
    // The options it takes beyond those of every command: their names,
    // separated by spaces.
    const char* Options;
    CliHandler Handler;
};

// The command list of --help: every command's lines, in the table's order.
QString CliCommandList();
// The names of the commands the command line runs, in the order of --help.
QStringList CliCommandNames();
// The options of the command line: those of every command and those some
// command takes, in the order of the option table.
void AddCliOptions(QCommandLineParser& parser);
