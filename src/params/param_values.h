#pragma once
// Parameter values: the raw text of decimal digits that travels on the wire
// (six characters, "000255"), the display text the user sees ("2,55",
// "4 / 2", an option text, "A123"), the checks on a typed value and the way
// back to the raw text. Numbers shown or typed use a decimal comma; a typed
// point counts as a comma.
#include <QString>
#include <QStringList>

#include <optional>

struct TParam;

// Stored in place of a value the controller does not support or did not
// answer while an image was made; shown as message 19.
inline constexpr char NotSupportedMark[] = "-//-";

// Removes the characters up to and including the blank (control characters,
// the zero bytes of a stored record) from both ends.
QString TrimBlanks(const QString& text);

// Removes leading "0" while the text starts with "0" and is not exactly "0".
QString StripLeadingZeros(const QString& text);
// Strips leading "0" down to n + 1 characters, then puts "," before the last
// n characters, with "0" in front of a leading comma: ("000255", 2) -> "2,55".
QString InsertDecimalComma(const QString& text, int decimals);
// The letter whose code is the number in characters 2-3, then characters
// 4-6: "065123" -> "A123". A raw value that does not have that shape comes
// back unchanged.
QString VersionText(const QString& raw);

// The option texts of a catalogue option list ("a";"b";...).
QStringList SplitOptions(const QString& options);

// Display text of a raw value of the parameter; empty when the value cannot
// be shown (an option index outside the list). A code without catalogue
// entry shows the raw value unchanged.
QString ParamDisplayText(int code, const QString& raw);

// How a value to be written was entered.
enum class WireSource {
    Editor,   // the in-place editor after the checks passed: typed number,
              // chosen option text, or the digit pair field ("4 / 2")
    ListCell, // the text a list cell shows, when all values are written
};

// What is wrong with the form of a raw value stored for a parameter (an
// image record) that would go to the controller as it stands. Only the form:
// a value outside the catalogue's limits is one a controller may hold (0 for
// code 22), so its own backup must write it back.
enum class RawValueFault {
    None,
    Empty,      // nothing in it
    NotDigits,  // a character other than 0-9: the field holds decimal digits
                // for numbers, digit pairs, option indexes and unknown codes
    NoSuchOption, // an option index the code's list does not have
};
RawValueFault CheckRawValue(int code, const QString& raw);
// The wire values of a code's option list, lowest and highest (code 24
// counts from 6); false for a code that is no option list.
bool OptionWireRange(int code, int& lowest, int& highest);

// Raw text to send for a value of the parameter; nullopt when nothing can be
// written (an option text that is not among the options, a digit pair
// without digits).
std::optional<QString> ParamWireText(int code, const QString& text, WireSource source);

// Outcome of the checks on a typed value.
struct ParamInputCheck
{
    int Message = 0;  // the number of the message to show; 0 = accepted
    QString Text;     // the typed text with points turned into commas
    QString WireText; // raw text to send, when accepted

    bool Accepted() const { return Message == 0; }
};

// Checks a number typed into the text editor (integer and fixed-point
// formats): 22 nothing typed, 23 not an integer, 67 not a number, 24 out of
// range (and 1 or 2 for code 12), 25 not a multiple of 0,05 for code 32.
ParamInputCheck CheckParamInput(int code, const QString& text);

// Checks the two digits of a digit-pair field ("4 / 2", blanks or "_" where
// nothing was typed): 66 nothing typed, 67 a digit missing, 68 out of range.
ParamInputCheck CheckDigitPairInput(int code, const QString& text);
