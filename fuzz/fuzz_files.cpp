// Files a user may hand the program: profile (INI) files, configuration
// and parameter templates, blocks of parameter records, the
// terminal's request text, each parsed from memory as the program parses
// what it has read. A profile read and written comes back byte for
// byte, a parameter block that loads saves to bytes that load to the same
// list, and no parameter template puts a password into the list.
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "image/par_list.h"
#include "link/terminal_request.h"
#include "param_list/param_list.h"
#include "params/param_catalogue.h"
#include "templates/config_templates.h"
#include "templates/param_templates.h"
#include "fuzz_app.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StartFuzzApp();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    // A profile file: every line kept as it stood.
    IniFile ini;
    ini.LoadFromBytes(input);
    if (ini.ToBytes() != input)
        std::abort();
    for (const QString& section : ini.Sections())
        for (const IniFile::Entry& entry : ini.Entries(section))
            if (ini.Value(section, entry.first) != entry.second)
                std::abort();
    ini.SetValue(QStringLiteral("Common"), QStringLiteral("Name"), QStringLiteral("x"));
    ini.DeleteSection(QStringLiteral("Strings"));

    // The same bytes as a configuration template.
    IniFile configTemplate;
    configTemplate.LoadFromBytes(input);
    std::uint8_t allow = 0;
    Sides sides;
    if (ConfigTemplateFromIni(configTemplate, QStringLiteral("fuzz.ini"), allow, sides).isEmpty() && !TemplateCountsProblem(sides).isEmpty())
        std::abort(); // a template that loads can be laid out

    // The same bytes as a parameter templates file: each template loads into
    // an empty list, never sets the password row, and equals itself.
    static ParamListModel params;
    static const bool filled = [] {
        FillDefaultLangTable();
        params.Fill();
        return true;
    }();
    (void)filled;
    const int passwordRow = params.FindRowByCode(500);
    for (const QString& name : ParamTemplateNames(ini)) {
        const TemplateLines lines = ini.Entries(name);
        params.ClearValues();
        LoadParamTemplate(lines, params);
        if (passwordRow >= 0 && !params.Row(passwordRow).Value.isEmpty())
            std::abort();
        for (const TemplateCompareRow& row : CompareParamTemplates(lines, lines))
            if (row.Differs())
                std::abort();
        (void)ParamTemplatesText(ini, {name});
    }

    // A block of parameter records: what loads saves to records that, behind
    // their byte count as the image file keeps them, load to the same list
    // again.
    TParList list;
    if (list.LoadFromString(input) == 0) {
        const QByteArray saved = list.SaveToString();
        QByteArray block(4, '\0');
        qToLittleEndian<quint32>(quint32(saved.size()), block.data());
        block += saved;
        TParList again;
        if (again.LoadFromString(block) != 0 || again.SaveToString() != saved)
            std::abort();
    }

    // The terminal's request line.
    QByteArray request;
    ParseRequestHex(QString::fromLatin1(input), request);
    RequestLineText(QString::fromLatin1(input));
    return 0;
}
