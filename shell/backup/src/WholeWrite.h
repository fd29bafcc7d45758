#pragma once

#include <QFile>

// Writes all of the bytes to the file. A write the disk takes only part of is carried on with
// the rest, so that a failure is told with the system's reason (no space left) rather than as a
// short write without one ("Unknown error"). False when not all was written; the file's
// errorString() then says why.
inline bool WriteWhole(QFile& file, const char* data, qint64 size) {
    while (size > 0) {
        const qint64 n = file.write(data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}
