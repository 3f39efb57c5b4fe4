#pragma once
// One run of nm40-cli: the session on the port named on the command line, the
// exchange log where the options send it, and the commands over the core.
#include "link/stream_log_sink.h"
#include "session/session.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <memory>

class CliRun
{
public:
    explicit CliRun(const QCommandLineParser& parser);
    ~CliRun();

    // Runs the command with its arguments; the exit status: 0 on success,
    // the result code of a failed operation, 2 for a wrong command line.
    int Run(const QString& command, const QStringList& args);

private:
    bool OpenPort();
    int Fail(int result);
    int Usage(const char* text);
    int Address(const QStringList& args, int index, bool& ok) const;

    int Send(const QStringList& args);
    int ReadParam(const QStringList& args);
    int WriteParam(const QStringList& args);
    int Info(const QStringList& args);
    int Totalizer(const QStringList& args);
    int TestLink(const QStringList& args);
    int Light(const QStringList& args);
    int CommandStatus(const QStringList& args);
    int InterfaceMode(const QStringList& args);
    int ReadConfig(const QStringList& args);
    int SaveConfigTemplateCommand(const QStringList& args);
    int WriteConfig(const QStringList& args);
    // Reads the controller's configuration into the session; 0 or the result.
    int ReadControllerConfig();

    const QCommandLineParser& m_parser;
    Session m_session;
    std::FILE* m_logFile = nullptr;
    std::unique_ptr<StreamLogSink> m_log;
};

// The options every command understands.
void AddCliOptions(QCommandLineParser& parser);
