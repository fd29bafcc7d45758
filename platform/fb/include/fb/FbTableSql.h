#pragma once

#include <QString>
#include <QStringList>

// The write statements of a table's rows, naming values as FbDataset does (":FIELD" the new
// value, ":OLD_FIELD" the old one): the insert of the columns, the modify of the columns by the
// old key and the delete by the old key.
QString fbInsertSql(const QString& table, const QStringList& columns);
QString fbModifySql(const QString& table, const QStringList& columns,
                    const QStringList& keyColumns);
QString fbDeleteSql(const QString& table, const QStringList& keyColumns);
