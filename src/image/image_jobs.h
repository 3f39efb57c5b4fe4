#pragma once
// The two long jobs on device images: create (read the configuration and
// every catalogue parameter at every address where it applies, then write
// the file) and restore (write the configuration, then every writable value
// of a file). The window runs them in its progress window, nm40-cli on the
// terminal; both run this code.
#include "config/config_io.h"
#include "image/image_file.h"
#include "link/job.h"

#include <QList>
#include <QString>
#include <QStringList>

// What an image job works with besides the context: the restore's
// WaitDisplay serves the readiness wait after the configuration write, its
// FollowRate the controller's own line rate (code 42) when the image holds
// a new one.
struct ImageJob : JobContext
{
    // The configuration as last read from or written to the controller.
    Sides& LastKnownSides;
};

// A value the controller did not answer while an image was made; stored as
// "-//-" like a parameter it does not know.
struct UnansweredValue
{
    quint8 Level = 0;
    quint32 Address = 0;
    quint32 Code = 0;
    // "Сторона 3, параметр 22: нет ответа".
    QString Text() const;
};

// Result: the failed exchange (Cancelled when cancelled: no file is written
// then, and one already there stays), FileNotWritten when the file could not
// be written; Ok when the file was written. Message: the failure's, or the
// success message. Done: values read.
struct CreateImageResult : JobOutcome
{
    bool Written = false;
    QList<UnansweredValue> Unanswered;
    DeviceImage Image;

    // "Операция выполнена успешно", with the number of values that did not
    // answer when there were any.
    QString SuccessMessage() const;
};

// Reads the controller into an image (Image), writing no file: Written
// stays false, Result is Ok when the image is whole. The rules of
// CreateImage below, but for the file.
CreateImageResult ReadImage(ImageJob& job);

// Reads the controller into an image and writes it to the file. Side and
// hose values that get no answer are stored as "-//-" and the job goes on;
// when there were any, the controller is asked once more at the end, and a
// controller that no longer answers fails the job with no file written.
CreateImageResult CreateImage(ImageJob& job, const QString& fileName);

// Failed: the lines of what went wrong, one problem each; empty on success.
// Done: parameter values written. Result: the first write that failed
// (Cancelled when cancelled), DataRefused or FileUnreadable for a file
// refused before anything was sent, ReadinessUnconfirmed when every value
// was written but the controller did not report the configuration applied;
// Ok when none failed. PortFailure: the
// system's reason when the port failed during the run (an adapter
// unplugged): the run stopped there; Done and Failed tell what had been
// written and what had failed by then.
struct RestoreImageResult : JobOutcome
{
    // The file was refused before anything was sent.
    bool Refused = false;
    // The configuration was written but the controller did not report ready.
    bool ReadinessUnconfirmed = false;
    // What the run changed besides the values: the controller's new line
    // rate and the port's (code 42 is written last). A run the user stopped
    // tells how far it came: how many values were written out of how many,
    // then each value written, a line each.
    QStringList Notes;

    // The lines of Failed, CR LF after each; empty on success.
    QString Errors() const;
    // Adds the lines of a problem's text (CR LF between lines).
    void AddProblem(const QString& text);
    // The closing question: success or the problems, the notes, then whether
    // to read the configuration again.
    QString Question() const;
};

// Reads and checks the file, then writes its configuration (every field,
// whatever the controller holds) and its writable values, the controller's
// line rate (code 42) last. A file that is not a whole, sound image, or that
// holds a value its field cannot take, is refused with nothing sent
// (ImageProblem). The write password is not asked during the job: the
// caller asks for a missing one beforehand.
RestoreImageResult RestoreImage(ImageJob& job, const QString& fileName);
RestoreImageResult RestoreImage(ImageJob& job, const DeviceImage& image);

// Whether the controller still answers at its own address: any reply, even
// an error code, counts.
bool ControllerAnswers(DeviceCommands& commands);
