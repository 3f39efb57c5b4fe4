#pragma once
// nm40-cli run against a virtual controller of the test's own, served on a
// pseudo-terminal, so the test sets the controller's state and sees every
// request the tool sends.
#include "sim/pty_server.h"
#include "support/built_in_texts.h"
#include "support/cli_process.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// nm40-cli started in the background against a virtual controller on a
// pseudo-terminal, with settings of its own.
class CliJobTest : public BuiltInTextsTest
{
protected:
    void SetUp() override
    {
        BuiltInTextsTest::SetUp();
        ASSERT_TRUE(Server.Start());
    }
    void TearDown() override
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished();
        }
        BuiltInTextsTest::TearDown();
    }

    void Start(const QStringList& args)
    {
        PrepareCli(Process, Config.path());
        Process.setArguments(QStringList {QStringLiteral("--port"), Server.DevicePath()} + args);
        Process.start();
        ASSERT_TRUE(Process.waitForStarted());
        Process.closeWriteChannel();
    }

    // Waits until the controller has seen what the test waits for, while
    // the tool still runs; false if the tool ended first.
    bool WaitForRequests(const std::function<bool(const std::vector<QByteArray>&)>& seen)
    {
        return ::WaitForRequests(Process, Controller, seen);
    }

    CliResult Finish()
    {
        Process.waitForFinished(30000);
        return {Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1,
                QString::fromLocal8Bit(Process.readAllStandardOutput()),
                QString::fromLocal8Bit(Process.readAllStandardError())};
    }

    VirtualController Controller;
    PtyServer Server {Controller};
    QTemporaryDir Config;
    QProcess Process;
};
