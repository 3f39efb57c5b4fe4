/*
 * Re-captions Qt forms from the sections of a language file and keeps the language menu with its
 * active language. TranslateForm reads the section named after a form and sets captions and hints
 * through the property system; TranslateForms does this for many forms and passes the AboutBox
 * lines on. LanguageSelector lists the .lng files of its folder and of a fallback folder, and
 * tracks the active file by name. Its items stay empty until BuildLanguageMenu runs.
 * SelectLanguage reads the new file first, then calls the changing handler, loads the texts, calls
 * the forms handler and then the applied handler.
 */
#include "base/language.h"

#include "base/ini_file.h"
#include "base/lang_table.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaProperty>

#include <algorithm>

namespace {
// The active file until SetLanguageFile names another; an empty name passed there falls back to it
// as well.
const QString DefaultLanguageFile = QStringLiteral("Russian.lng");

// Sets the first writable text property of the object among the names given.
bool SetTextProperty(QObject& object, std::initializer_list<const char*> names, const QString& value)
{
    const QMetaObject* meta = object.metaObject();
    // Names are tried in the order given. The first property that exists, is writable and holds a
    // QString is written, and that write's result is returned, so later names are never tried even
    // when it fails.
    for (const char* name : names) {
        const int index = meta->indexOfProperty(name);
        if (index < 0)
            continue;
        const QMetaProperty property = meta->property(index);
        if (!property.isWritable() || property.metaType().id() != QMetaType::QString)
            continue;
        return property.write(&object, value);
    }
    return false;
}

// A component's Caption is its text, or its title where it has one; a class
// of our own may declare a "caption" property of its own.
void SetCaption(QObject& component, const QString& value)
{
    // A widget with both text and windowTitle gets its text, because text comes earlier in the
    // list.
    SetTextProperty(component, {"caption", "text", "title", "windowTitle"}, value);
}

void SetHint(QObject& component, const QString& value)
{
    // A class that declares a hint property receives the hint there instead of in its tooltip.
    SetTextProperty(component, {"hint", "toolTip"}, value);
}

// A component of the form by object name, letter case ignored. Dialogs the
// form owns are forms of their own, with sections of their own: their
// components are not searched.
QObject* FindComponent(QObject& form, const QString& name)
{
    // A key such as ".CAPTION" yields an empty name, which would otherwise match the first unnamed
    // child.
    if (name.isEmpty())
        return nullptr;
    for (QObject* child : form.children()) {
        if (child->inherits("QDialog"))
            continue;
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
        // The search is depth-first: a child's descendants are searched before its later siblings,
        // so when two components share a name the first one met in this order wins.
        if (QObject* found = FindComponent(*child, name))
            return found;
    }
    return nullptr;
}
} // namespace

void TranslateForm(QObject& form, const IniFile& ini)
{
    // A form with no object name has no section to read.
    if (form.objectName().isEmpty())
        return;
    static const QString CaptionSuffix = QStringLiteral(".CAPTION");
    static const QString HintSuffix = QStringLiteral(".HINT");
    const QList<IniFile::Entry> entries = ini.Entries(form.objectName());
    for (const IniFile::Entry& entry : entries) {
        const QString& key = entry.first;
        const QString& value = entry.second;
        // The form's own caption tries windowTitle first, the reverse of SetCaption's order.
        if (key.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) {
            SetTextProperty(form, {"windowTitle", "caption", "title", "text"}, value);
            continue;
        }
        // The key is matched in upper case, and the component name is cut from the upper-cased
        // key, which FindComponent compares without case. Example: "btnOk.Hint" becomes
        // "BTNOK.HINT", the suffix is found at 5 and the name is "BTNOK". The suffix is found
        // anywhere in the key, not only at its end, and .CAPTION is checked before .HINT.
        const QString upper = key.toUpper();
        if (const qsizetype at = upper.indexOf(CaptionSuffix); at >= 0) {
            if (QObject* component = FindComponent(form, upper.left(at)))
                SetCaption(*component, value);
        } else if (const qsizetype at = upper.indexOf(HintSuffix); at >= 0) {
            if (QObject* component = FindComponent(form, upper.left(at)))
                SetHint(*component, value);
        }
    }
}

QString TranslateForms(const IniFile& ini, const QList<QObject*>& forms)
{
    // Null entries in the list are skipped.
    for (QObject* form : forms)
        if (form)
            TranslateForm(*form, ini);
    // AboutBox entries are rebuilt as "key=value" lines in the section's order and passed on
    // together; without the section the about strings are left as they were.
    if (ini.HasSection(QStringLiteral("AboutBox"))) {
        QStringList lines;
        for (const IniFile::Entry& entry : ini.Entries(QStringLiteral("AboutBox")))
            lines.append(entry.first + QLatin1Char('=') + entry.second);
        SetAboutStrings(lines);
    }
    return ini.Value(QStringLiteral("Common"), QStringLiteral("Code"));
}

QString LanguageDisplayName(const QString& path)
{
    // Only the name is wanted: the file is read no further than its section.
    const QString name = IniFile::ReadValue(path, QStringLiteral("Common"), QStringLiteral("Name"));
    // Example: "English.lng" without Common/Name is shown as "English.lng".
    return name.isEmpty() ? QFileInfo(path).fileName() : name;
}

QList<LanguageItem> FindLanguageFiles(const QString& folder)
{
    QList<LanguageItem> items;
    // An empty folder name yields no items instead of the files of the current directory.
    if (folder.isEmpty())
        return items;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.lng")}, QDir::Files,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names)
        items.append({name, LanguageDisplayName(dir.filePath(name)), folder});
    return items;
}

QString LanguageItem::Path() const
{
    return QDir(Folder).filePath(FileName);
}

LanguageSelector::LanguageSelector(const QString& folder)
    : m_folder(folder)
    , m_languageFile(DefaultLanguageFile)
{
}

void LanguageSelector::SetLanguageFile(const QString& fileName)
{
    // m_checked follows the new name at once; it stays -1 until BuildLanguageMenu has filled
    // m_items.
    m_languageFile = fileName.isEmpty() ? DefaultLanguageFile : fileName;
    m_checked = FindLanguageItem(m_languageFile);
}

bool LanguageSelector::BuildLanguageMenu()
{
    // The main folder's files come first. A fallback file is added only when no item has the same
    // name ignoring case, so the main folder's copy wins.
    m_items = FindLanguageFiles(m_folder);
    // QDir comparison keeps one folder written in two ways from being listed twice.
    if (!m_fallbackFolder.isEmpty() && QDir(m_fallbackFolder) != QDir(m_folder)) {
        for (const LanguageItem& item : FindLanguageFiles(m_fallbackFolder))
            if (FindLanguageItem(item.FileName) < 0)
                m_items.append(item);
        // The two lists are merged by file name; the sort is stable, so names that compare equal
        // keep their earlier order.
        std::stable_sort(m_items.begin(), m_items.end(), [](const LanguageItem& a, const LanguageItem& b) {
            return a.FileName.compare(b.FileName, Qt::CaseInsensitive) < 0;
        });
    }
    // A build that finds no files leaves nothing checked.
    m_checked = -1;
    if (m_items.isEmpty())
        return false;
    m_checked = FindLanguageItem(m_languageFile);
    // When the active file is not among the items, the first item becomes active, so after a
    // successful build m_languageFile names an item.
    if (m_checked < 0) {
        m_checked = 0;
        m_languageFile = m_items.first().FileName;
    }
    return true;
}

int LanguageSelector::FindLanguageItem(const QString& fileName) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].FileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int LanguageSelector::NextLanguageIndex() const
{
    if (m_items.isEmpty())
        return -1;
    const int current = FindLanguageItem(m_languageFile);
    // Example: with three items and the active one at 2, (2+1)%3 gives 0, the first item.
    return current < 0 ? 0 : (current + 1) % int(m_items.size());
}

void LanguageSelector::LoadInitialLanguage()
{
    // When no item matches the active file, or LoadLanguage reports failure, the built-in table is
    // filled instead.
    const int active = FindLanguageItem(m_languageFile);
    const LanguageItem* item = active < 0 ? nullptr : &m_items[active];
    if (!item || !LoadLanguage(item->Folder, item->FileName))
        FillDefaultLangTable();
}

void LanguageSelector::TranslateActiveLanguage()
{
    if (!LanguageFilesFound() || !m_translateForms)
        return;
    const int active = FindLanguageItem(m_languageFile);
    IniFile ini;
    // Load and then Exists must both succeed; otherwise the forms are left as they were.
    if (active >= 0 && ini.Load(m_items[active].Path()) && ini.Exists())
        m_translateForms(ini);
}

bool LanguageSelector::SelectLanguage(int index)
{
    // This also catches the -1 that NextLanguageIndex returns for an empty menu.
    if (index < 0 || index >= m_items.size())
        return false;
    IniFile ini;
    // The file is read before any state changes, so a failed read leaves the active file, the
    // check mark and the forms untouched.
    if (!ini.Load(m_items[index].Path()) || !ini.Exists())
        return false;
    if (m_languageChanging)
        m_languageChanging();
    // The active file and the check mark change only after the changing handler has run. The texts
    // are then loaded from the ini already read, so the file is not opened a second time.
    m_languageFile = m_items[index].FileName;
    m_checked = index;
    LoadLanguage(ini);
    if (m_translateForms)
        m_translateForms(ini);
    if (m_languageApplied)
        m_languageApplied();
    return true;
}

LanguageSelector::ClickAction LanguageSelector::LanguagePanelClick(Qt::MouseButton button)
{
    // A switch that fails reports None.
    if (button == Qt::LeftButton)
        return SelectLanguage(NextLanguageIndex()) ? ClickAction::Selected : ClickAction::None;
    if (button == Qt::RightButton) {
        if (m_popup)
            m_popup();
        // Popup is reported even when no popup handler is set.
        return ClickAction::Popup;
    }
    return ClickAction::None;
}
