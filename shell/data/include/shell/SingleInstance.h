#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// One copy of the program per user session: a lock file in the user's runtime folder, held
// until the process ends. A lock left by a copy that no longer runs is taken over.
class SingleInstance {
public:
    // The name the lock is known by (the file is this name + ".lock").
    static QString lockName();
    // The user's runtime folder, or the temporary folder when the system has none.
    static QString defaultFolder();

    explicit SingleInstance(const QString& folder = defaultFolder());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock; false when another running copy holds it or
    // the lock could not be made (heldByAnother() tells the two apart).
    bool acquire();
    bool isHeld() const;
    // After a failed acquire: true when a running copy holds the lock, false when the lock file
    // could not be made at all (then failure() says why).
    bool heldByAnother() const { return m_heldByAnother; }
    QString failure() const { return m_failure; }
    QString filePath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_heldByAnother = false;
    QString m_failure;
};
