#pragma once

#include <QByteArray>

// Writes all the bytes to a file descriptor, going on after interrupted and partial writes.
// False when the system refuses (disk full, file size limit, descriptor closed).
bool WriteAllToFd(int fd, const QByteArray& bytes);
