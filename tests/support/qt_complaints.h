#pragma once
// Qt's complaints from any thread while one of these lives: a timer or a
// notifier started where no event loop could ever serve it, and the like.
// Debug and info lines are no complaints.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

class QtComplaints
{
public:
    QtComplaints()
    {
        Clear();
        m_previous = qInstallMessageHandler(&Record);
    }
    ~QtComplaints() { qInstallMessageHandler(m_previous); }
    QtComplaints(const QtComplaints&) = delete;
    QtComplaints& operator=(const QtComplaints&) = delete;

    // What was complained of, a line each; empty when nothing was.
    static QString Text()
    {
        const std::lock_guard lock(Lock());
        return Lines().join(QLatin1Char('\n'));
    }
    static void Clear()
    {
        const std::lock_guard lock(Lock());
        Lines().clear();
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    static void Record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        const std::lock_guard lock(Lock());
        Lines() << text;
    }

    QtMessageHandler m_previous = nullptr;
};
