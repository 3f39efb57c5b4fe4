#pragma once
// What the window is started with: the command line, and the port objects
// it may use.
#include "session/session.h"

#include <QString>
#include <QStringList>

struct StartOptions
{
    // The folder of the language files, templates and images; the program's
    // own folder unless --data-dir names another.
    QString DataDir;
    // --data-dir was given.
    bool DataDirGiven = false;
    // The program's own folder: the shipped language files are looked up
    // there after the data folder. Empty: the data folder only.
    QString ProgramDir;
    // --demo: the port list offers the in-process virtual controller "DEMO"
    // and selects it.
    bool Demo = false;
    // The port dialog opens by itself shortly after start.
    bool OpenPortDialogAtStart = true;
    // --help (-h) and --version: the program answers and ends.
    bool Help = false;
    bool Version = false;
};

// Reads --demo, --data-dir DIR (also --data-dir=DIR), --help, -h and
// --version. Qt's own options (-platform, -style, ...) are taken out by the
// application object before; anything else left is a wrong command line and
// sets the error text (as does a --data-dir without a folder).
StartOptions ParseStartOptions(const QStringList& arguments, const QString& programDir, QString* error = nullptr);

// The text --help shows.
QString StartOptionsHelp();

// The ports by name of the link, with the virtual controller handed in as
// the maker of "DEMO": the window offers it whether or not --demo selects it.
Session::PortFactory MakePortFactory();
