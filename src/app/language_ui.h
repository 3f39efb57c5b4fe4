#pragma once
// The window side of a language switch: re-captioning every open window from
// a language file and setting the texts that no form section reaches
// (grid and list headers, combo box items).
class IniFile;
class QWidget;

// Applies the form sections to every top-level window, brings tab captions in
// line with their pages, and shows "Common"/"Code" on the language panel
// `pLng` of the main window.
void TranslateWindows(const IniFile& ini);

// Sets the fixed texts from LangTable on the windows that exist: the
// configuration grid headers and the parameter list columns of "Form1", the
// back button and list columns of "fParTempl", the item texts of the COM
// settings combo boxes of "fComSettings".
void ApplyFixedTexts();

// A window (top-level, or inside one) by object name; nullptr when none.
QWidget* FindWindow(const char* name);
