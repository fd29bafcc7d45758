#pragma once

#include "report/ReportDocument.h"

#include <QByteArray>
#include <QString>

namespace brindova::report {

// The prepared report as a file of its own, read back page for page as it was written: the
// preview's "Сохранить" and "Открыть". The file starts with a signature and its version; a
// reader refuses versions newer than its own. Version 2 added gradients, barcodes, rich texts,
// check boxes and cross-tabs, version 3 exact decimals and what each text shows; files of
// versions 1 and 2 are still read.
constexpr quint32 kPreparedReportVersion = 3;
// Files of prepared reports come from anywhere: the reader reads at most this much, and decodes
// the pictures the pages show, together at most this many points (each at most
// kMaxPicturePixels), so that a small file of large pictures cannot fill the memory.
constexpr qint64 kMaxPreparedReportSize = 256LL << 20;
constexpr qint64 kMaxPreparedPicturePixels = 2 * kMaxPicturePixels;
inline constexpr const char* kPreparedReportExtension = "bprep";

QByteArray writePreparedReport(const ReportDocument& document);
// Throws ReportError with a message for the user on anything that is not such a file.
ReportDocument readPreparedReport(const QByteArray& data);

// Throw ReportError naming the file.
void savePreparedReport(const ReportDocument& document, const QString& fileName);
ReportDocument loadPreparedReport(const QString& fileName);

} // namespace brindova::report
