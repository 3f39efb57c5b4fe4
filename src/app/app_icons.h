#pragma once
// The glyphs of the tool bar: the style's standard icons, and a few drawn
// here where two states must be told apart (port open or closed, a write
// password entered or not).
#include <QIcon>

enum class ToolGlyph {
    OpenTemplate, SaveTemplate, Totalizers, LinkTest, AnyParameter, InterfaceMode,
    SaveTerminal, ClearTerminal
};

QIcon ToolIcon(ToolGlyph glyph);
// A port with a green (open) or red (closed) mark.
QIcon PortIcon(bool open);
// A padlock, shut when a write password is entered.
QIcon PasswordIcon(bool entered);
// The application's own icon.
QIcon ApplicationIcon();
