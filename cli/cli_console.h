#pragma once
// What nm40-cli does with the terminal and its own files the system's way:
// the standard streams, a line typed unseen, the log file only its owner
// reads.
#include <QString>

#include <cstdio>

// Makes the standard streams carry the tool's bytes as they are: on Windows
// no line-end translation (a saved result is the same file on every
// system) and UTF-8 on the console, as the texts are written.
void PrepareStandardStreams();

// One line typed on the terminal and not shown while typed (a password),
// without its line end; empty at the end of input.
QString ReadUnseenLine();

// The file appended to, created readable by its owner alone where the
// system has such a mode; null with errno set when it cannot be opened.
std::FILE* OpenOwnFileForAppend(const QString& path);
