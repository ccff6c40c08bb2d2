/*
 * Records a store's damage in two ways: an empty marker file beside the store, which outlives the
 * process, and a queued call to the one registered handler. The marker is tried first, before a
 * handler is even looked for.
 */
#include "core/services/storage/store_damage.h"

#include "core/services/storage/sqlite_store.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

QMutex s_mutex;
QPointer<QObject> s_context;
StoreDamageHandler s_handler;

} // namespace

QString damageMarkerFileName(const QString &name)
{
    return SqliteStore::databaseFileName(name) + u".damaged"_s;
}

bool hasDamageMarker(const QString &directory, const QString &name)
{
    return QFile::exists(QDir(directory).filePath(damageMarkerFileName(name)));
}

void setStoreDamageHandler(QObject *context, StoreDamageHandler handler)
{
    const QMutexLocker lock(&s_mutex);
    s_context = context;
    s_handler = std::move(handler);
}

void reportStoreDamage(const QString &directory, const QString &name)
{
    const QString marker = QDir(directory).filePath(damageMarkerFileName(name));
    if (!QFile::exists(marker)) {
        QFile file(marker);
        file.open(QIODevice::WriteOnly);
    }
    // Copied under the lock and used after its release, so the mutex is not held while the call is
    // posted.
    QPointer<QObject> context;
    StoreDamageHandler handler;
    {
        const QMutexLocker lock(&s_mutex);
        context = s_context;
        handler = s_handler;
    }
    // A context destroyed since it was registered reads as null here.
    if (context && handler) {
        QMetaObject::invokeMethod(
            context, [handler, directory, name] { handler(directory, name); }, Qt::QueuedConnection);
    }
}

} // namespace nimbrel::storage
