#pragma once
// Switching the language at run time: the language files ("*.lng") beside
// the program, the language menu built from them, and the re-captioning of
// forms from a file's form sections.
//
// A form section is named after the form's object name ("Form1", "fPort");
// its key "Caption" sets the form's caption, "<component>.Caption" and
// "<component>.Hint" the caption and hint of a component the form owns, found
// by object name without regard to letter case. Captions and hints are set
// through Qt's property system, so any class with the property is covered.
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class IniFile;

// Applies the form's own section of a language file.
void TranslateForm(QObject& form, const IniFile& ini);

// Applies the form sections to the given forms, reads "AboutBox" into
// AboutStrings when the file has it, and returns "Common"/"Code", the short
// code the language panel shows (empty when missing).
QString TranslateForms(const IniFile& ini, const QList<QObject*>& forms);

// "Common"/"Name" of a language file, else its file name with extension.
QString LanguageDisplayName(const QString& path);

// One entry of the language menu.
struct LanguageItem
{
    QString FileName;    // without folder; the item's hint
    QString DisplayName; // the item's caption
    QString Folder;      // where the file lies

    QString Path() const;
};

// The "*.lng" files of a folder, ordered by name.
QList<LanguageItem> FindLanguageFiles(const QString& folder);

// The language menu and the active language. The window supplies what only
// it can do through the handlers: re-caption its forms, refill what depends
// on the catalogue, pop up the menu.
class LanguageSelector
{
public:
    enum class ClickAction { None, Selected, Popup };

    explicit LanguageSelector(const QString& folder = {});

    const QString& Folder() const { return m_folder; }
    void SetFolder(const QString& folder) { m_folder = folder; }
    // A second folder (the program's own, with the shipped languages): its
    // files join the menu unless the first folder has one of the same name.
    void SetFallbackFolder(const QString& folder) { m_fallbackFolder = folder; }

    // The active language file, without folder; default "Russian.lng".
    const QString& LanguageFile() const { return m_languageFile; }
    void SetLanguageFile(const QString& fileName);

    // Reads the folders' language files into the menu and checks the active
    // one; when the active file is not among them the first file becomes
    // active. Returns LanguageFilesFound.
    bool BuildLanguageMenu();
    const QList<LanguageItem>& Items() const { return m_items; }
    bool LanguageFilesFound() const { return !m_items.isEmpty(); }
    int CheckedIndex() const { return m_checked; }

    // Index of the item of that file name (letter case ignored), or -1.
    int FindLanguageItem(const QString& fileName) const;
    // The item after the active one, wrapping to the first; the first when
    // the active one is not in the menu; -1 for an empty menu.
    int NextLanguageIndex() const;

    // At start: the active language file when files were found, else (or when
    // it cannot be read) the built-in Russian table. Either builds the
    // parameter catalogue.
    void LoadInitialLanguage();
    // Re-captions the forms from the active file (when files were found).
    void TranslateActiveLanguage();

    // Switches the whole program to the language of the item: messages and
    // parameter texts, the catalogue, the forms, then the LanguageApplied
    // handler. A file that can no longer be read changes nothing (false).
    bool SelectLanguage(int index);
    // A click on the language panel: left steps to the next language, right
    // pops up the menu.
    ClickAction LanguagePanelClick(Qt::MouseButton button);

    // Runs once the new file was read and before anything is replaced: what
    // the old catalogue's texts stand for is still known then.
    void SetLanguageChangingHandler(std::function<void()> handler) { m_languageChanging = std::move(handler); }
    void SetTranslateFormsHandler(std::function<void(const IniFile&)> handler) { m_translateForms = std::move(handler); }
    void SetLanguageAppliedHandler(std::function<void()> handler) { m_languageApplied = std::move(handler); }
    void SetPopupHandler(std::function<void()> handler) { m_popup = std::move(handler); }

private:
    QString m_folder;
    QString m_fallbackFolder;
    QString m_languageFile;
    QList<LanguageItem> m_items;
    int m_checked = -1;
    std::function<void()> m_languageChanging;
    std::function<void(const IniFile&)> m_translateForms;
    std::function<void()> m_languageApplied;
    std::function<void()> m_popup;
};
