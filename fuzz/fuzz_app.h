#pragma once
// The application object Qt's text and event machinery needs, made once per
// fuzzing process, before the first input.
#include <QCoreApplication>

inline void StartFuzzApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
