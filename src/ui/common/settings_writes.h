#pragma once
// Settings the window keeps as the engineer works (the folder each kind of
// file was last taken from, the recent images) go to the settings store on
// a thread of their own, one after another in the order given. Writing the
// store syncs its file to the disk, which takes milliseconds, up to the time
// of a dozen exchanges on a fast line: the window does not wait for it
// between a file's choice and its job, nor after the job.
#include <QString>
#include <QVariant>

// Sets key to value in the settings store of organisation and application.
void StoreSettingSoon(const QString& organisation, const QString& application, const QString& key,
                      const QVariant& value);
// Waits until every setting given to StoreSettingSoon is in the store: done
// before the store is read for them, and before the program ends.
void WaitForStoredSettings();
