#pragma once
// Comparing two device image files: byte for byte, as stored, and where they
// differ, what differs (configuration fields and parameter values), so an
// engineer sees at a glance whether only counters moved.
#include "image/image_file.h"

#include <QString>
#include <QStringList>

#include <optional>

// A field of the configuration or a parameter value that differs between
// two images.
struct ImageChange
{
    // A parameter value: its level (0 controller, 1 side, 2 hose), address
    // and code. A field of the configuration: Level -1, Field its name
    // ("TotalHoses", "Sides[3].Addr", "Sides[3].Hoses[2].Enabled").
    int Level = -1;
    quint32 Address = 0;
    quint32 Code = 0;
    QString Field;
    // The two values as shown; a value one image lacks: NoValue.
    std::optional<QString> Old;
    std::optional<QString> New;
    // A read-only parameter's value: a counter that moves by itself.
    bool Counter = false;
    // The line compare-images shows for it.
    QString Text;

    bool IsValue() const { return Level >= 0; }
};

// Every field and value that differs, in file order (the configuration
// first); empty when nothing an engineer can see differs.
QList<ImageChange> ImageChanges(const DeviceImage& first, const DeviceImage& second);

// One line per field or value that differs between two images, in file
// order; values of read-only parameters (counters) are marked. Ends with a
// note when only counters differ. Empty when nothing an engineer can see
// differs.
QStringList ImageDifferences(const DeviceImage& first, const DeviceImage& second);

struct ImageComparison
{
    // Unreadable: a file that cannot be read or is not an image.
    enum class Outcome { Identical, Different, Unreadable };
    Outcome Result = Outcome::Unreadable;
    // What differs, when the files differ.
    QStringList Differences;
    // Why a file is not an image ("Файл a.conf не является образом: ..."),
    // one line a file; for a file that could not be read at all, the file
    // and the system's reason.
    QStringList Problems;

    // The first line of the outcome: "Образы идентичны", "Образы различны",
    // "Ошибка при открытии файла образа".
    QString Heading() const;
    // The heading and the differences or problems, a line each (CR LF).
    QString Message() const;
};

// Reads both files whole and compares them: byte for byte, and where they
// differ, what differs. Both must be images.
ImageComparison CompareImageFiles(const QString& first, const QString& second);
// The same for two images' bytes; the names stand in the problems.
ImageComparison CompareImageBytes(const QByteArray& first, const QByteArray& second, const QString& firstName,
                                  const QString& secondName);
