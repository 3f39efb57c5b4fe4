#pragma once
// The glyphs of the tool bar: the style's standard icons, and a few drawn
// here where states must be told apart (port open or closed, where the write
// password stands).
#include <QIcon>

enum class PasswordState;

enum class ToolGlyph {
    OpenTemplate, SaveTemplate, Totalizers, LinkTest, AnyParameter, InterfaceMode,
    SaveTerminal, ClearTerminal
};

QIcon ToolIcon(ToolGlyph glyph);
// A port with a green (open) or red (closed) mark.
QIcon PortIcon(bool open);
// A padlock: open with no write password, shut and amber with one entered,
// shut and green with a tick once the controller took it.
QIcon PasswordIcon(PasswordState state);
// The application's own icon.
QIcon ApplicationIcon();
