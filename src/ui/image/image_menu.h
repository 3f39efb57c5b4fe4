#pragma once
// The image items of the main window's "Файл" menu: save an image of the
// controller, restore one, view one in the browser, compare two. The two
// jobs run inside the window's modal progress window (the window's job
// runner); everything they do is core code (image_jobs.h), this is the face.
#include "image/image_file.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Session;
struct ImageJob;
class ShellServices;

class ImageMenu : public QObject
{
    Q_OBJECT
public:
    // What the window lends besides its shell services (the progress
    // window the jobs run in).
    struct Host
    {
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
    // Shows an image file as a page in the browser.
    void ViewImage(const QString& file);

    // The two jobs on a chosen file, run in the progress window, without a
    // question (the menu items ask before a restore). Create: true when the
    // file was written.
    bool CreateImageFile(const QString& fileName);
    void RestoreImageFile(const QString& fileName);

signals:
    // An image file was made, restored from or viewed: one for the list of
    // recent images.
    void ImageFileUsed(const QString& file);

private:
    // The restore job on the file, or on its image already read and checked.
    void RunRestore(const QString& fileName, const std::optional<DeviceImage>& image);

    Session& m_session;
    ShellServices& m_shell;
    Host m_host;
    QString m_dataDir;
    std::function<void(const QString&)> m_openPage;
};
