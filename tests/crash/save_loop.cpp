// The child of the crash-safety test: saves a file with the program's own
// save functions over and over, alternating between two contents, until it
// is killed. Before the loop it saves each content once beside the target
// ("PATH.a", "PATH.b") so the test knows the two whole files, then prints
// "ready".
//
//   nm40-save-loop config|log|image|params PATH
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "image/image_file.h"
#include "link/exchange.h"
#include "param_list/param_list.h"
#include "sim/demo_port.h"
#include "templates/config_templates.h"
#include "templates/param_templates.h"
#include "ui/link/terminal_page.h"

#include <QApplication>

#include <cstdio>
#include <functional>

namespace {
ConfigRecord Template(int variant)
{
    ConfigRecord config;
    ResetSides(config.Sides);
    config.AllowSideAddr = 1;
    for (int s = 0; s < SideCountMax; ++s) {
        config.Sides[s].Addr = std::uint8_t(variant == 0 ? s + 1 : 90 - s);
        config.Sides[s].Count = 4;
        for (int h = 0; h < 4; ++h)
            config.Sides[s].Hoses[h] = {std::uint8_t(1 + (4 * s + h + 7 * variant) % 127), std::uint8_t(variant), 1};
    }
    return config;
}

// An image of a full controller, its values differing by variant.
DeviceImage Image(int variant)
{
    DeviceImage image;
    image.Config = Template(variant);
    image.Config.TotalHoses = 48;
    for (int i = 0; i < 400; ++i)
        image.Params.Add(std::uint8_t(i % 3), quint32(1 + i % 12), QString::number(i * 13 + variant).rightJustified(6, QLatin1Char('0')),
                         quint32(i));
    return image;
}

// Every row of the list with a value of the variant, as a read would leave it.
void FillParams(ParamListModel& list, int variant)
{
    for (int row = 0; row < list.RowCount(); ++row)
        list.SetValue(row, QStringLiteral("%1").arg(variant == 0 ? row : 1000 + row * 7));
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 64;
    const QString kind = args[1];
    const QString path = args[2];
    FillDefaultLangTable();

    DemoPort port;
    ExchangeEngine engine(port);
    TerminalPage terminal(engine);
    std::function<bool(const QString&, int)> save;
    if (kind == QLatin1String("config")) {
        save = [](const QString& file, int variant) { return SaveConfigTemplate(file, Template(variant)).Ok(); };
    } else if (kind == QLatin1String("log")) {
        save = [&](const QString& file, int variant) {
            terminal.ClearLog();
            for (int i = 0; i < 300; ++i)
                terminal.AppendLine(QStringLiteral("%1 >> строка %2 варианта %3").arg(i).arg(i * 7).arg(variant));
            return terminal.WriteLog(file);
        };
    } else if (kind == QLatin1String("image")) {
        save = [](const QString& file, int variant) { return WriteImageFile(file, Image(variant)); };
    } else if (kind == QLatin1String("params")) {
        save = [](const QString& file, int variant) {
            ParamListModel list;
            list.Fill();
            FillParams(list, variant);
            IniFile templates;
            templates.Load(file);
            return SaveParamTemplate(templates, QStringLiteral("Шаблон АЗС"), list) == TemplateSave::Saved;
        };
    } else {
        return 64;
    }
    if (!save(path + QStringLiteral(".a"), 0) || !save(path + QStringLiteral(".b"), 1) || !save(path, 0))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int variant = 1;; variant ^= 1)
        if (!save(path, variant))
            return 1;
}
