#pragma once
// Opening a file or folder with the desktop's own program: a page in the
// browser, a folder in the file manager. Like the boxes it goes through one
// replaceable service: the window uses the desktop's, tests install a
// ScriptedDesktopService and answer by script.
#include <QList>
#include <QString>
#include <QStringList>

class DesktopService
{
public:
    virtual ~DesktopService() = default;
    // Hands a local file or folder to the desktop; false when the desktop
    // refused it (no program for it; on Linux, xdg-open missing). An opener
    // that starts and then fails (a browser that will not start) is told
    // later, by ReportNotOpened.
    virtual bool OpenLocalPath(const QString& path) = 0;
};

// The desktop's "open": on Linux its opener program (xdg-open), watched to
// its end; elsewhere through Qt.
class SystemDesktopService : public DesktopService
{
public:
    // The opener program, looked up on the PATH; replaced by tests.
    explicit SystemDesktopService(QString opener = QStringLiteral("xdg-open"));
    bool OpenLocalPath(const QString& path) override;

private:
    QString m_opener;
};

// The warning that the desktop did not open a path, naming it so the
// engineer can open it by hand.
void ReportNotOpened(const QString& path);

// The service in use; the system one unless another was installed.
DesktopService& Desktop();
// Installs a service (not owned); nullptr goes back to the system one.
void SetDesktopService(DesktopService* service);

// Opens a local file or folder on the desktop. When the desktop cannot, a
// warning says so and names the path, so the engineer can open it by hand;
// the result is then false.
bool OpenOnDesktop(const QString& path);

// Answers by script and records the paths asked for; installs itself for
// its lifetime. Unscripted requests count as opened.
class ScriptedDesktopService : public DesktopService
{
public:
    ScriptedDesktopService();
    ~ScriptedDesktopService() override;
    ScriptedDesktopService(const ScriptedDesktopService&) = delete;
    ScriptedDesktopService& operator=(const ScriptedDesktopService&) = delete;

    void Answer(bool opened) { m_answers.append(opened); }
    const QStringList& Requests() const { return m_requests; }

    bool OpenLocalPath(const QString& path) override;

private:
    QList<bool> m_answers;
    QStringList m_requests;
    DesktopService* m_previous;
};
