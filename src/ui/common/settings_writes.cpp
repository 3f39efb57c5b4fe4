#include "ui/common/settings_writes.h"

#include <QSettings>
#include <QThreadPool>

namespace {
// One thread: the writes reach the store in the order they were given, so
// of two values of a key the later is the one kept. The pool waits for its
// writes when it goes at the program's end.
QThreadPool& Writer()
{
    static QThreadPool pool;
    static const bool oneThread = (pool.setMaxThreadCount(1), true);
    (void)oneThread;
    return pool;
}
} // namespace

void StoreSettingSoon(const QString& organisation, const QString& application, const QString& key,
                      const QVariant& value)
{
    Writer().start([organisation, application, key, value] {
        QSettings(organisation, application).setValue(key, value);
    });
}

void WaitForStoredSettings()
{
    Writer().waitForDone();
}
