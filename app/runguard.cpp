/*
 * Keeps one interface per key with a shared memory segment whose existence means "running". A
 * system semaphore serialises every attach, create and detach. The names of the segment, the
 * semaphore and the instance socket are SHA-1 hex digests of the key plus a distinct salt each.
 */
#include "app/runguard.h"

#include "common/logging.h"

#include <QCryptographicHash>

QString RunGuard::generateKeyHash(const QString& key, const QString& salt) {
    QByteArray data = key.toUtf8();
    data.append(salt.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

RunGuard::RunGuard(const QString& key)
    : key_(key), memLockKey_(generateKeyHash(key, QStringLiteral("_memLockKey"))),
      sharedMemKey_(generateKeyHash(key, QStringLiteral("_sharedmemKey"))), sharedMem_(sharedMemKey_),
      memLock_(memLockKey_, 1, QSystemSemaphore::Open) {
    // With a count of 1, the semaphore acts as a lock across processes.
    memLock_.acquire();
    {
        // On Unix, attaching and detaching a second handle frees a segment a crashed instance left.
        QSharedMemory fix(sharedMemKey_);
        fix.attach();
    }
    memLock_.release();
}

RunGuard::~RunGuard() {
    memLock_.acquire();
    if (sharedMem_.isAttached()) {
        sharedMem_.detach();
    }
    memLock_.release();
}

bool RunGuard::tryToRun() {
    // A successful attach means another process holds the segment; this one detaches at once and
    // reports that an instance is running.
    if (!sharedMem_.isAttached()) {
        memLock_.acquire();
        const bool running = sharedMem_.attach();
        if (running) {
            sharedMem_.detach();
        }
        memLock_.release();
        if (running) {
            return false;
        }
    }
    memLock_.acquire();
    // Only the segment's existence is used here; its 8 bytes are never read.
    const bool created = sharedMem_.create(8);
    memLock_.release();
    if (!created) {
        // AlreadyExists is a second instance that started at the same moment: that one ends silently.
        if (sharedMem_.error() != QSharedMemory::AlreadyExists) {
            qCWarning(lcApp) << "cannot take the single-instance guard:" << sharedMem_.errorString();
        }
        memLock_.acquire();
        if (sharedMem_.isAttached()) {
            sharedMem_.detach();
        }
        memLock_.release();
        return false;
    }
    return true;
}
