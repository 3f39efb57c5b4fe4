// The command table and the option table of nm40-cli, and what is made from
// them: the command list of --help, the parser's options and the dispatch
// (CliRun::RunCommand).
#include "cli/cli_commands.h"

#include "cli/cli_run.h"

#include <QCommandLineParser>

#include <algorithm>
#include <string_view>

namespace {
// Listed in --help order. Options marked EveryCommand always reach the parser; the others reach it
// only when some command's Options string names them. Omitted fields stay null or false: no
// ValueName makes the option a switch, and no Default gives the parser none. A Timeout member
// pointer links an option to the PortTimeouts field it sets.
constexpr CliOption OptionTable[] = {
    {.Name = "port",
     .Text = "Serial port name or device path; rfc2217://HOST:PORT or tcp://HOST:PORT for a line behind a "
             "device server; DEMO for the virtual controller.",
     .ValueName = "NAME",
     .EveryCommand = true},
    {.Name = "baud", .Text = "Baud rate.", .ValueName = "N", .EveryCommand = true},
    {.Name = "echo", .Text = "The line echoes each request (two-wire line).", .EveryCommand = true},
    {.Name = "no-echo",
     .Text = "The line does not echo (even when the stored settings say it does).",
     .EveryCommand = true},
    {.Name = "read-interval",
     .Text = "Read time-out between two bytes of a reply, ms.",
     .ValueName = "MS",
     .EveryCommand = true,
     .Timeout = &PortTimeouts::ReadInterval},
    {.Name = "read-timeout",
     .Text = "Read time-out of a whole reply, constant part, ms.",
     .ValueName = "MS",
     .EveryCommand = true,
     .Timeout = &PortTimeouts::ReadTotalConstant},
    {.Name = "read-multiplier",
     .Text = "Read time-out of a whole reply, per byte, ms.",
     .ValueName = "MS",
     .EveryCommand = true,
     .Timeout = &PortTimeouts::ReadTotalMultiplier},
    {.Name = "write-timeout",
     .Text = "Write time-out of a request, constant part, ms.",
     .ValueName = "MS",
     .EveryCommand = true,
     .Timeout = &PortTimeouts::WriteTotalConstant},
    {.Name = "write-multiplier",
     .Text = "Write time-out of a request, per byte, ms.",
     .ValueName = "MS",
     .EveryCommand = true,
     .Timeout = &PortTimeouts::WriteTotalMultiplier},
    {.Name = "log", .Text = "Append the exchange log to FILE (Windows-1251).", .ValueName = "FILE", .EveryCommand = true},
    {.Name = "v",
     .Text = "Show the port settings in effect and write the exchange log to standard error.",
     .EveryCommand = true},
    // Checked for every command (a wrong one is refused whatever the
    // command), used by the two that send to an address of their choice.
    {.Name = "addr", .Text = "Network address, 0 (the controller) to 127.", .ValueName = "A", .Default = "0"},
    {.Name = "direct", .Text = "Send to the address given, whatever the parameter's level."},
    {.Name = "raw", .Text = "Values as on the wire (up to six digits), not as displayed."},
    // Every command that writes may be asked for it by the controller.
    {.Name = "password", .Text = "Write password (else NM40_PASSWORD, else asked).", .ValueName = "P", .EveryCommand = true},
    {.Name = "skip-unchanged", .Text = "write-config: send only what differs from the controller."},
    {.Name = "overwrite", .Text = "save-config-template, save-param-template: replace a template of that name."},
    {.Name = "data-dir",
     .Text = "Folder of the templates and of the image page (default: the program's folder, or the user's data "
             "folder when the program's folder cannot be written).",
     .ValueName = "DIR"},
    {.Name = "reread", .Text = "restore-image: read the configuration afterwards and print it."},
    {.Name = "output",
     .Text = "view-image: write the page to FILE (default: Temp.html in the data folder).",
     .ValueName = "FILE",
     .ShortName = "o"},
    {.Name = "csv", .Text = "totalizers: also save the table as a ';'-separated file (Windows-1251).", .ValueName = "FILE"},
    {.Name = "store", .Text = "fleet: the folder of the stations' images (DIR/NAME/ a station).", .ValueName = "DIR"},
    {.Name = "jobs",
     .Text = "fleet: lines at once (default: every station, at most 32).",
     .ValueName = "N"},
    {.Name = "only", .Text = "fleet: these stations of the file alone, names separated by commas.", .ValueName = "NAMES"},
    {.Name = "json", .Text = "fleet: also write the run's report as JSON to FILE.", .ValueName = "FILE"},
    {.Name = "html", .Text = "fleet: also write the run's report as an HTML page to FILE.", .ValueName = "FILE"},
    {.Name = "yes", .Text = "fleet restore: write to the controllers (without it, list what would be written)."},
    {.Name = "older-than",
     .Text = "fleet status: mark the stations whose last image is older than DAYS.",
     .ValueName = "DAYS"},
    {.Name = "side",
     .Text = "Side number, 1 to 12, of side parameters (read-params, read-param, write-param).",
     .ValueName = "S",
     .Default = "1"},
    {.Name = "hose",
     .Text = "Hose address, 1 to 127, of hose parameters (read-params, read-param, write-param).",
     .ValueName = "H",
     .Default = "1"},
};

// Whether pred holds for a name of a command's options.
template <typename Pred>
constexpr bool AnyOptionName(const CliCommand& command, Pred pred)
{
    // Splits the space-separated Options string, one name at a time. For "side hose addr", pred
    // sees "side", then "hose", then "addr", where find returns npos and substr(0, npos) takes the
    // whole rest. An empty string runs no step and gives false. Two spaces in a row pass an empty
    // name, which no option has, so the table check refuses the row.
    std::string_view rest = command.Options;
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        if (pred(rest.substr(0, end)))
            return true;
        // Once no space is left, the last name has been tested and emptying rest ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return false;
}

// Needs an exact match, so "skip" would not match "skip-unchanged".
constexpr bool TakesOption(const CliCommand& command, std::string_view option)
{
    return AnyOptionName(command, [option](std::string_view name) { return name == option; });
}

// A linear search over the option table. Being constexpr, it can run inside the static_assert on
// the command table.
constexpr bool IsOption(std::string_view name)
{
    for (const CliOption& option : OptionTable)
        if (name == option.Name)
            return true;
    return false;
}

// A command's row as the table must hold it: its usage opens with its name
// in the command column, and every option it names is in the option table.
constexpr bool RowIsWhole(const CliCommand& command)
{
    const std::string_view name = command.Name;
    const std::string_view usage = command.Usage;
    // The size test comes before usage[2 + name.size()], so the index stays inside the text. The
    // check on the space after the name keeps a row from carrying a longer command's usage. For
    // example, "  totalizers …" under the name "totalizer" matches the nine letters, but finds 's'
    // at index 11 instead of a space.
    return usage.starts_with("  ") && usage.substr(2, name.size()) == name && usage.size() > 2 + name.size()
           && usage[2 + name.size()] == ' ' && usage.ends_with('\n')
           && !AnyOptionName(command, [](std::string_view option) { return !IsOption(option); });
}

// Checks every row at compile time: whole, with a non-null handler, and with a name unequal to
// every earlier row's. The earlier-rows comparison is quadratic in the row count, which costs
// nothing at run time. Only names are compared for duplicates, not usages.
template <std::size_t N>
constexpr bool TableIsWhole(const CliCommand (&table)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (!RowIsWhole(table[i]) || !table[i].Handler)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (std::string_view(table[i].Name) == table[j].Name)
                return false;
    }
    return true;
}

// The table's texts are UTF-8 literals; every string that reaches Qt goes through here.
QString Text(const char* text)
{
    return QString::fromUtf8(text);
}
} // namespace

// The span points into the namespace-level array, which lives for the whole program.
std::span<const CliOption> CliOptions()
{
    return OptionTable;
}

// The table is a function-local static, so the span returned stays valid after the call. Options
// lists only what a command takes beyond the EveryCommand options; for example, write-param gets
// --password from the option table, not from its row. Commands with several forms, such as censtar
// and fleet, have one row and one handler, with a usage line per form.
std::span<const CliCommand> CliRun::Commands()
{
    // In the order of the command list of --help.
    static constexpr CliCommand table[] = {
        {"send",
         "  send \"HEX BYTES\"              send a request (check byte recomputed); log on standard output\n",
         "", &CliRun::Send},
        {"read-param",
         "  read-param CODE              read a parameter (--side, --hose, --addr, --direct, --raw)\n",
         "side hose addr direct raw", &CliRun::ReadParam},
        {"write-param",
         "  write-param CODE VALUE       write a parameter, the value checked as the window checks it\n"
         "                               (--side, --hose, --addr, --direct, --raw, --password)\n"
         "                               A side parameter goes to --side, a hose parameter to --hose\n"
         "                               (or either to --addr); one with no address given is refused;\n"
         "                               the port follows a new line rate (code 42)\n",
         "side hose addr direct raw", &CliRun::WriteParam},
        {"info",
         "  info CODE                    read the information block of a parameter\n",
         "", &CliRun::Info},
        {"totalizer",
         "  totalizer ADDR               read the totalizer of a hose\n",
         "", &CliRun::Totalizer},
        {"totalizers",
         "  totalizers                   read the configuration, then the totalizer of every hose\n"
         "                               switched on, as a table (--csv FILE: also save it)\n",
         "csv", &CliRun::Totalizers},
        {"test-link",
         "  test-link ADDR               test the link: link, dispenser status and nozzle, a line each\n",
         "", &CliRun::TestLink},
        {"light",
         "  light ADDR GROUP on|off      lighting command (GROUP 0 backlight, 5 lighting)\n",
         "", &CliRun::Light},
        {"command-status",
         "  command-status ADDR          state of the dispenser command\n",
         "", &CliRun::CommandStatus},
        {"interface-mode",
         "  interface-mode               switch the controller to interface-conversion mode\n",
         "", &CliRun::InterfaceMode},
        {"censtar",
         "  censtar read CH              read the address of Censtar adapter channel CH (1-6)\n"
         "  censtar write CH ADDR        write it (ADDR 1-32) and read it back\n"
         "  censtar read-all             read the addresses of channels 1 to 6\n"
         "  censtar write-all A1 ... A6  write the addresses of channels 1 to 6\n",
         "", &CliRun::Censtar},
        {"read-config",
         "  read-config                  read and print the sides-and-hoses configuration\n",
         "", &CliRun::ReadConfig},
        {"save-config-template",
         "  save-config-template NAME    read the configuration and save it as a template (--data-dir;\n"
         "                               an existing template only with --overwrite)\n",
         "data-dir overwrite", &CliRun::SaveConfigTemplateCommand},
        {"write-config",
         "  write-config FILE.ini        read the controller, then write the template's configuration\n"
         "                               (--skip-unchanged: only what differs from the controller)\n",
         "skip-unchanged", &CliRun::WriteConfig},
        {"save-image",
         "  save-image FILE              read the whole controller into an image file (.conf); exit 1\n"
         "                               when some values did not answer (stored as \"-//-\", listed)\n",
         "", &CliRun::SaveImage},
        {"restore-image",
         "  restore-image FILE           write an image back (the file is checked first, every value\n"
         "                               it would write included; the controller's line rate, code\n"
         "                               42, goes last and the port follows it; --reread: read the\n"
         "                               configuration afterwards and print it)\n",
         "reread", &CliRun::RestoreImageCommand},
        {"view-image",
         "  view-image FILE [-o OUT]     write the image as an HTML page (default Temp.html in the\n"
         "                               data folder) and print its path\n",
         "output data-dir", &CliRun::ViewImage},
        {"compare-images",
         "  compare-images A B           compare two images: exit 0 identical, 1 different (the\n"
         "                               differences on standard output), 2 wrong command line or\n"
         "                               a file that cannot be read or is not an image\n",
         "", &CliRun::CompareImages},
        {"param-help",
         "  param-help CODE              the help text of a parameter as plain text (UTF-8); a\n"
         "                               parameter without a help document: its name and\n"
         "                               description; exit 1 for a code the program does not know.\n"
         "                               Needs no port: nothing is sent\n",
         "", &CliRun::ParamHelp},
        {"read-params",
         "  read-params                  read every parameter of the list (--side S, 1-12, for side\n"
         "                               parameters; --hose H, 1-127, for hose parameters; both 1 by\n"
         "                               default); one CODE=VALUE line per row, as a template keeps it\n",
         "side hose", &CliRun::ReadParams},
        {"param-templates",
         "  param-templates              list the parameter templates (--data-dir)\n",
         "data-dir", &CliRun::ParamTemplatesCommand},
        {"save-param-template",
         "  save-param-template NAME     read every parameter and save the values as a parameter\n"
         "                               template (--side, --hose, --data-dir; an existing template\n"
         "                               only with --overwrite; the write password is never saved)\n",
         "side hose data-dir overwrite", &CliRun::SaveParamTemplateCommand},
        {"write-params",
         "  write-params NAME            write a parameter template's values as the window writes all\n"
         "                               (--side, --hose, --data-dir); a value the window would\n"
         "                               refuse stops it before anything is sent (status 65)\n",
         "side hose data-dir", &CliRun::WriteParamsCommand},
        {"fleet",
         "  fleet backup STATIONS        read every station of the stations file (CSV: name, port and\n"
         "                               optional password, baud, echo) into an image under\n"
         "                               --store DIR/NAME/, --jobs N lines at once (--only NAMES,\n"
         "                               --json FILE, --html FILE); an image equal to the station's\n"
         "                               last one is not stored again. Exit 1 when a station failed\n"
         "  fleet check STATIONS         read every station and compare it with its last image;\n"
         "                               nothing is stored\n"
         "  fleet restore STATIONS       write each station's last image back, as restore-image\n"
         "                               does; only with --yes (without it: what would be written)\n"
         "  fleet status [STATIONS]      each station's last backup and its age (--store DIR,\n"
         "                               --older-than DAYS); exit 1 when one is marked\n",
         "store jobs only json html yes older-than", &CliRun::Fleet},
    };
    // A row that breaks the rules stops the build, not the run. This holds --help, the parser and
    // the dispatch to the same table.
    static_assert(TableIsWhole(table), "a command's usage must open with its name, each name once, "
                                       "with a handler and options of the option table");
    return table;
}

// RowIsWhole makes each usage end in '\n', so joining them without a separator still gives one
// line per text line. A multi-line usage keeps its continuation lines in place.
QString CliCommandList()
{
    QString list;
    for (const CliCommand& command : CliRun::Commands())
        list += Text(command.Usage);
    return list;
}

// One name per row, so censtar and fleet each appear once whatever their number of forms.
QStringList CliCommandNames()
{
    QStringList names;
    for (const CliCommand& command : CliRun::Commands())
        names << Text(command.Name);
    return names;
}

// An option is added when every command reads it or when any command's Options names it. Either
// way, it is added once, in option-table order.
void AddCliOptions(QCommandLineParser& parser)
{
    const std::span<const CliCommand> commands = CliRun::Commands();
    for (const CliOption& option : OptionTable) {
        // std::any_of stops at the first command naming the option, so the scan over commands ends
        // early once a match is found.
        const bool taken = option.EveryCommand
                           || std::any_of(commands.begin(), commands.end(), [&](const CliCommand& command) {
                                  return TakesOption(command, option.Name);
                              });
        if (!taken)
            continue;
        QStringList names {Text(option.Name)};
        // Putting the short name first makes --help show "-o, --output".
        if (option.ShortName)
            names.prepend(Text(option.ShortName));
        // An empty value name registers a switch, and an empty default means the option has no
        // value unless given. addr gets "0" and side and hose get "1", so value() returns these
        // when the option is absent.
        parser.addOption({names, Text(option.Text), option.ValueName ? Text(option.ValueName) : QString(),
                          option.Default ? Text(option.Default) : QString()});
    }
}
