#pragma once
// One-line editors placed over a cell or opened with a value select their
// whole text when they get the focus, so typing replaces the value instead of
// joining it ("9" typed into "2" gives 9, not 29).
class QLineEdit;

void SelectTextOnFocus(QLineEdit& edit);
