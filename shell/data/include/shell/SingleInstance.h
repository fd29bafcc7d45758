#pragma once

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// One copy of the program per user session: a lock file in the user's runtime folder, held
// until the process ends. A lock left by a copy that no longer runs is taken over.
//
// The copy that holds the lock answers later copies through a local socket beside the lock
// (a file in the user's own runtime folder, open to this user only): a later copy asks it to
// show itself before it ends. Nothing but that one request is read from the socket.
class SingleInstance {
public:
    // The name the lock is known by (the file is this name + ".lock").
    static QString lockName();
    // The user's runtime folder; when the system has none of the user's own, a folder of the
    // user's in the temporary folder, or else in the user's cache folder (see privateFolder).
    // Empty when none of them can be had: acquire() then fails with the reason.
    static QString defaultFolder();
    // The folder at the path, made (mode 0700) when missing; the path when it is a folder, not
    // a link, that belongs to this user and that no one else may enter (a folder of the user's
    // that others may enter is closed to them first), empty otherwise.
    static QString privateFolder(const QString& path);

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
    // The local socket the copy holding the lock listens on.
    QString socketPath() const;

    // In the copy that holds the lock: from now on each later copy that asks makes onAsked run
    // on this thread, from its event loop. False, with failure() saying why, when the socket
    // cannot be made (later copies then end without bringing this one forward).
    bool listen(std::function<void()> onAsked);
    // In a copy refused because another one runs: asks that one to show itself. True when it
    // answered within the time (it may have taken the lock a moment ago and not listen yet, so
    // the request is repeated until then).
    bool askRunningCopy(int timeoutMs = 3000);

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_heldByAnother = false;
    QString m_failure;
};
