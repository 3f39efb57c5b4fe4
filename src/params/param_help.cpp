#include "params/param_help.h"

// No documents are built into the program yet.
std::optional<QByteArray> ParamHelpDocument(const QString&)
{
    return std::nullopt;
}

QString RtfToRichText(const QByteArray&)
{
    return {};
}

QString RtfToPlainText(const QByteArray&)
{
    return {};
}
