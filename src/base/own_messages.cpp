/*
 * Keeps the built-in texts of the configurator's numbered messages in a constant table and looks
 * them up by number. OwnMessage asks the language table through LangString and passes the built-in
 * text along; BuiltInOwnMessage scans the table; OwnMessageNumbers lists the numbers in table
 * order.
 */
#include "base/own_messages.h"

#include "base/lang_table.h"

namespace {
// One table row: a message number and its UTF-8 text.
struct OwnLine
{
    int Number;
    const char* Text;
};

// Numbers must stay unique, because lookups return the first match. OwnMessageNumbers reports the
// numbers in this order, so the rows are kept ascending.
constexpr OwnLine OwnLines[] = {
    // Parameter values and the write password.
    {225, "Значение %s длиннее 6 символов"},
    {226, "Символ %s нельзя использовать в пароле"},
    // The line and the port settings.
    {227, "Линия возвращает эхо каждого запроса: включите \"Эхоподавление\" в настройках COM-порта"},
    {228, "При таких тайм-аутах чтение может ждать бесконечно: ReadTotalTimeoutConstant или ReadTotalTimeoutMultiplier должен быть больше нуля"},
    // Configuration.
    {300, "Сторона %d: %d рукавов, допускается не более 8."},
    {301, "Всего рукавов %d, допускается не более 48."},
    {302, "Количество рукавов неизвестно: конфигурация не прочитана из устройства."},
    {303, "Сторона %d: сетевой адрес %d, допускается 1..99."},
    {304, "Сторона %d, рукав %d: адрес %d, допускается 1..127."},
    {305, "Сторона %d: количество рукавов в устройстве (%d) не удалось изменить на %d."},
    {306, "Сторона %d, чтение количества рукавов:"},
    {307, "Ожидание готовности устройства:"},
    {308, "Конфигурация записана, но устройство не подтвердило готовность."},
    {309, "Шаблон \"%s\": сторона %s, %s=%s, допускается %s."},
    {310, "Файл \"%s\" не является шаблоном конфигурации: в нем нет ни одного поля шаблона."},
    {311, "Шаблон \"%s\":"},
    {312, "Шаблон не сохранен."},
    {313, "или"},
    // The main window.
    {314, "Пока недоступно: появится в следующей версии программы"},
    {315, "Версия %s"},
    {316, "Программа построена на Qt (лицензия LGPL версии 3) и zlib (лицензия zlib); значки панели инструментов — стандартные значки Qt."},
    {317, "Текстовые файлы (*.txt)"},
    {318, "Шаблон с таким именем уже существует: %s"},
    // Help documents of the parameters.
    {450, "Справки по параметру %s нет: программа не знает такого параметра"},
    // The service tools.
    {500, "Файл \"%s\" не удается сохранить."},
    {501, "Чтение суммарных счетчиков..."},
    {502, "В конфигурации нет включенных рукавов: счетчики не считаны."},
};
} // namespace

QString BuiltInOwnMessage(int number)
{
    // Linear scan; an unknown number yields an empty string.
    for (const OwnLine& line : OwnLines)
        if (line.Number == number)
            return QString::fromUtf8(line.Text);
    return {};
}

QString OwnMessage(int number)
{
    // The built-in text is passed along so that it serves where the active language lacks this
    // number.
    return LangString(number, BuiltInOwnMessage(number));
}

const QList<int>& OwnMessageNumbers()
{
    // The list is built on the first call, by a static initialiser that C++ runs exactly once even
    // across threads, and the same list is returned afterwards.
    static const QList<int> numbers = [] {
        QList<int> list;
        for (const OwnLine& line : OwnLines)
            list.append(line.Number);
        return list;
    }();
    return numbers;
}
