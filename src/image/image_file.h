#pragma once
// The device image file (".conf"): a controller's configuration block and
// every parameter value read from it, in one little-endian file:
//   0     4    configuration block length, always 320
//   4     320  the ConfigRecord
//   324   4    N, the parameter block length in bytes (16 per record)
//   328   N    parameter records (TPar records, in list order)
//   328+N 32   digest text, 32 lowercase hexadecimal characters
// The digest is kept exactly as every reader of these files computes it.
// Since that rule reduces to the digest of the empty text for every file, it
// protects nothing: the reader checks the structure itself instead.
#include "config/config_record.h"
#include "image/par_list.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

inline constexpr int ImageConfigBlockLength = ConfigRecord::Size; // 320
inline constexpr int ImageDigestLength = 32;
// The smallest image: the two lengths, the configuration, the digest.
inline constexpr int ImageMinimumLength = 4 + ImageConfigBlockLength + 4 + ImageDigestLength; // 360

// One image as read from a file or about to be written.
struct DeviceImage
{
    ConfigRecord Config;
    TParList Params;
    // Bytes 2-3 of the configuration block: unused by the program, carried
    // over unchanged so a file read and written again stays the same.
    QByteArray ConfigReserved = QByteArray(2, '\0');
};

// The digest of a text: the bytes before the first zero byte, of those only
// digits, Latin and Cyrillic letters (Windows-1251), lower-cased, then MD5 as
// 32 lowercase hexadecimal digits.
QByteArray DigestText(QByteArrayView text);

// The whole file of an image.
QByteArray ImageBytes(const DeviceImage& image);

// Reads the bytes of an image file. False, with a message naming what is
// wrong, for anything but a whole image: a length that is not 360 + 16 x n,
// a configuration block length other than 320, a parameter block length
// that disagrees with the file, a digest that does not match, a record whose
// value length byte disagrees with its value. Nothing past the end is read.
bool ParseImage(QByteArrayView bytes, DeviceImage& image, QString* problem = nullptr);

// Creates or replaces the file; a failed write leaves any old file whole and
// gives the file and the system's reason.
bool WriteImageFile(const QString& fileName, const DeviceImage& image, QString* error = nullptr);
// Reads and parses the file; false (with a message) when it cannot be read or
// is not a whole image.
bool ReadImageFile(const QString& fileName, DeviceImage& image, QString* problem = nullptr);

// The largest file taken for an image. A controller's whole list is some
// thousands of records (tens of kilobytes); a file far larger is no image and
// is refused before it is read.
inline constexpr qint64 ImageMaxFileSize = 4 * 1024 * 1024;

// The file's bytes; false, with the file and the reason, when it cannot be
// opened or read, is no regular file or is larger than ImageMaxFileSize.
bool LoadWholeFile(const QString& fileName, QByteArray& contents, QString* error = nullptr);

// A stored value as the controller gave it: without the zero bytes that fill
// a short value up to six characters.
QString ImageValue(const TPar& par);

// Whether a restore writes this record: not for a read-only parameter of
// the catalogue, the write password, or a value stored as "-//-".
bool ImageValueWritten(const TPar& par);

// What keeps an image from being written to a controller: a count outside
// 0..8 or more than 48 hoses, a hose address within a count outside 1..127,
// a flag other than 0 or 1, a side address outside 1..99 (other than none),
// a record level outside 0..2, a side number outside 1..12, a hose or
// controller address outside the network's, a code of more than six digits,
// a record of a code only the program's own operations write (the
// configuration, adapter, password and readiness codes), a value to be
// written that its field cannot hold (anything but digits; an option index
// the code's list lacks). A value outside the catalogue's limits is no
// problem: a controller may hold it. A record of a catalogue code at another
// level than the code's, a second record of one level, address and code, or
// more records than ImageRecordsMax are refused too. Empty when the image can
// be restored; else the first problem, naming the record.
QString ImageProblem(const DeviceImage& image);

// The most records a sound image holds: one per code of the catalogue at
// every address of its level (128 controller or hose addresses of a device
// value, 12 sides, 127 hoses). 0 while the catalogue is not built.
qint64 ImageRecordsMax();
