#pragma once

#include <QString>

// A folder of this user's alone, opened without following a link and held open: what is then
// named inside it (the *at calls on fd()) cannot be led elsewhere by a link or a folder that
// someone else puts in its place. A folder that is this user's but open to others is narrowed to
// its owner.
class OwnFolder {
public:
    // create: the folder (owner only) and its parents are made when missing.
    OwnFolder(const QString& path, bool create);
    ~OwnFolder();
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

    const QString& path() const { return m_path; }
    int fd() const { return m_fd; }
    bool usable() const { return m_fd >= 0; }
    // Not there (opened without create).
    bool missing() const { return m_missing; }
    // Why it cannot be used, in Russian; empty when it can or is missing.
    const QString& problem() const { return m_problem; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_missing = false;
    QString m_problem;
};
