#pragma once
// Messages the configurator adds to the numbered message table, numbered on
// from S225 (after the controller tool's own S001..S224), so a language file
// translates them like any other message ("Strings"/"S300");
// where the active language lacks one, its built-in Russian text serves.
#include <QList>
#include <QString>

// The text of own message n from the active language, else the built-in one.
QString OwnMessage(int number);

// The built-in Russian text of own message n; empty for a number that is not
// one of them.
QString BuiltInOwnMessage(int number);

// The numbers of the own messages, ascending.
const QList<int>& OwnMessageNumbers();
