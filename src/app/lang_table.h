#pragma once
// The active message table (LangTable): every text shown at run time is
// fetched from it by number.
#include <QString>

// Text of message n ("S" + n with at least three digits). An empty or missing
// message gives defaultText when that is not empty, else the key itself.
QString LangString(int number, const QString& defaultText = {});
