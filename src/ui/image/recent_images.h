#pragma once
// The recent images of the "Файл" menu ("miRecent"): the last image files
// created, restored or viewed, newest first, kept in the settings store so
// that the next run offers them too. Choosing one hands its file on (the
// window views it); a file gone since is taken off the list with a word.
#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

class RecentImages : public QObject
{
    Q_OBJECT
public:
    // How many files the list keeps.
    static constexpr int Capacity = 8;

    // The list of the settings store (organisation, application); the menu
    // is a child of the parent menu, to be added to it.
    RecentImages(const QString& organisation, const QString& application, QWidget& parentMenu);

    QMenu& Menu() const { return *m_menu; }
    // The files, newest first.
    QStringList Files() const;
    // Puts a file at the top (once, whatever path led to it) and drops the
    // oldest beyond the capacity.
    void Add(const QString& file);
    // The menu's entry of a file: the file is handed on when it is there,
    // else taken off the list with a message.
    void Choose(const QString& file);

signals:
    void Chosen(const QString& file);

private:
    // Keeps the list (in the store soon, in the menu at once).
    void Store(const QStringList& files);
    void Rebuild(const QStringList& files);

    QString m_organisation;
    QString m_application;
    QMenu* m_menu;
};
