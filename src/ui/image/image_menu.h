#pragma once
// The image items of the main window's "Файл" menu: save an image of the
// controller, restore one, view one in the browser, compare two. The two
// jobs run inside the window's modal progress window; everything they do is
// core code (image_jobs.h), this is the face.
#include <QObject>
#include <QString>

#include <functional>

class Session;
class ShellServices;

class ImageMenu : public QObject
{
    Q_OBJECT
public:
    // What the window lends: the progress window the jobs run in.
    struct Host
    {
        // Shows the progress window and starts the job of the tag (0 create,
        // 1 restore) for the file a moment later.
        std::function<void(int tag, const QString& fileName)> StartJob;
        // The file of the job that runs.
        std::function<QString()> JobFileName;
        // Closes the progress window.
        std::function<void()> CloseProgressWindow;
        // Reads the configuration again when that is possible.
        std::function<void()> PostConfigReread;
        // Opens the write password entry.
        std::function<void()> EnterPassword;
        // A restore moved the port to the controller's new line rate: the
        // window shows the port's state again.
        std::function<void()> PortSettingsChanged;
    };

    ImageMenu(Session& session, ShellServices& shell, Host host, QObject* parent = nullptr);

    // The page of the image view, in the data folder (the program's folder
    // may be read-only).
    void SetDataDir(const QString& dir) { m_dataDir = dir; }
    QString PagePath() const;
    // Hands the page to the browser; the desktop's handler unless replaced.
    void SetPageOpener(std::function<void(const QString& path)> opener) { m_openPage = std::move(opener); }

    void miSaveImageClick();
    void miRestoreFromImageClick();
    void miViewImageClick();
    void miCompareImagesClick();

    // The jobs the progress window starts.
    void CreateImageJob();
    void RestoreImageJob();

private:
    Session& m_session;
    ShellServices& m_shell;
    Host m_host;
    QString m_dataDir;
    std::function<void(const QString&)> m_openPage;
};
