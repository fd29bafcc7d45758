#pragma once

#include <QString>

// The texts of database backup and restore, kept together so that the window, its core and the
// tests say the same.
namespace BackupText {

inline const QString Caption = QStringLiteral("Резервное копирование базы");
inline const QString BackupCaption = QStringLiteral("Создание резервной копии базы");
inline const QString RestoreCaption = QStringLiteral("Восстановление базы из резервной копии");
inline const QString FileLabel = QStringLiteral("Имя файла");
inline const QString PasswordLabel = QStringLiteral("Пароль");
inline const QString LastBackupLabel = QStringLiteral("Последнее резервирование");
inline const QString LastBackupNone = QStringLiteral("-----");
inline const QString FileFilter = QStringLiteral("Архив базы (*.zip)");
inline const QString FileSuffix = QStringLiteral("zip");
inline const QString DefaultNamePrefix = QStringLiteral("SelvantBrindova_");
// The workstation setting with the folder of the last backup or restore file.
inline const QString BackupPathKey = QStringLiteral("BACKUP_PATH");
// The workstation's last backup: its moment (ISO 8601), its archive and the database it was made
// of, as the connection names it.
inline const QString LastBackupTimeKey = QStringLiteral("LAST_BACKUP_TIME");
inline const QString LastBackupFileKey = QStringLiteral("LAST_BACKUP_FILE");
inline const QString LastBackupBaseKey = QStringLiteral("LAST_BACKUP_BASE");
// %1 the date and time, %2 the archive's file name.
inline const QString LastBackupText = QStringLiteral("%1, %2");
// The folder in the company folder that takes the backups where the user has no desktop folder.
inline const QString DefaultFolderName = QStringLiteral("Backup");

// Questions.
inline const QString AskOverwrite = QStringLiteral("Файл с таким именем существует. Перезаписать?");
// The live database is kept beside the restored one (a database file of this workstation) or
// replaced by it (a database on a server, which cannot rename its files for a client).
inline const QString AskRestore =
    QStringLiteral("Текущая база будет заменена базой из копии, а ее файл останется рядом под "
                   "другим именем. Продолжить операцию?");
inline const QString AskRestoreOnServer =
    QStringLiteral("Текущая база на сервере будет заменена базой из копии, ее нынешние данные "
                   "не сохранятся. Продолжить операцию?");
// %1 the folder.
inline const QString AskCreateFolder = QStringLiteral("Папка %1 не существует. Создать ее?");
inline const QString AskNoPassword =
    QStringLiteral("Пароль не указан: копия будет записана без шифрования, и открыть ее сможет "
                   "любой, у кого окажется файл. Сохранить копию без пароля?");

// Statuses.
inline const QString StatusBackup = QStringLiteral("Сохранение резервной копии базы...");
inline const QString StatusPacking = QStringLiteral("Сжатие данных");
inline const QString StatusUnpacking = QStringLiteral("Восстановление данных");
inline const QString StatusRestore = QStringLiteral("Восстановление из резервной копии базы...");
// %1 megabytes moved so far, where the share done is not known.
inline const QString Transferred = QStringLiteral("%1 (%2 МБ)");

// Messages.
inline const QString BackupFailed = QStringLiteral("Ошибка создания копии базы!");
inline const QString BackupDone = QStringLiteral("Сохранение базы успешно завершено");
inline const QString FileMissing =
    QStringLiteral("Указанный файл не существует. Укажите имя существующего файла");
inline const QString OthersAttached = QStringLiteral(
    "Восстановление из резервной копии невозможно т.к. другие пользователи работают в базе");
inline const QString WrongPassword =
    QStringLiteral("Ошибка распаковки файла, возможно неверно указан пароль.");
inline const QString RestoreFailed = QStringLiteral("Ошибка создания базы!");
inline const QString RestoreDone = QStringLiteral(
    "База успешно восстановлена. Программа будет закрыта. Для продолжения работы запустите "
    "программу еще раз.");
// Beneath RestoreDone where the live database was kept: %1 the file it was renamed to.
inline const QString PreviousKept = QStringLiteral("Прежняя база сохранена в файле %1.");
// Between the class of an error and its text.
inline const QString WithMessage = QStringLiteral(" ошибка с сообщением : ");
// Bad input: %1 the folder.
inline const QString NoFileName = QStringLiteral("Укажите имя файла");
inline const QString FolderMissing = QStringLiteral("Папка %1 не существует");
inline const QString FolderNotWritable = QStringLiteral("Нет доступа на запись в папку %1");
inline const QString FolderNotCreated = QStringLiteral("Не удалось создать папку %1");
inline const QString NotAFile = QStringLiteral("%1 не является файлом");
inline const QString WorkFolderFailed = QStringLiteral("Не удалось создать временную папку в %1");
// %1 the copy's path: what stays where the live database could not be replaced.
inline const QString CopyKept = QStringLiteral("Восстановленная копия базы сохранена: %1");
// %1 the live file, %2 the reason.
inline const QString RenameFailed = QStringLiteral("Не удалось переименовать файл %1: %2");

// The stages of the work as the memo lists them; the engine's own lines go to the log.
namespace Stage {
inline const QString BackupPrepare = QStringLiteral("Подготовка базы к копированию");
inline const QString BackupStructure = QStringLiteral("Сохранение структуры базы");
// %1 the table.
inline const QString BackupData = QStringLiteral("Сохранение данных таблицы %1");
inline const QString BackupRules = QStringLiteral("Сохранение триггеров, ограничений и прав");
inline const QString BackupFinish = QStringLiteral("Завершение копирования");
inline const QString Packing = QStringLiteral("Сжатие копии в архив");
inline const QString Packed = QStringLiteral("Архив записан");
inline const QString Unpacking = QStringLiteral("Распаковка архива");
inline const QString RestoreOpen = QStringLiteral("Чтение резервной копии");
inline const QString RestoreCreate = QStringLiteral("Создание новой базы");
inline const QString RestoreStructure = QStringLiteral("Восстановление структуры базы");
// %1 the table.
inline const QString RestoreData = QStringLiteral("Восстановление данных таблицы %1");
inline const QString RestoreRules = QStringLiteral("Восстановление триггеров, ограничений и прав");
inline const QString RestoreIndexes = QStringLiteral("Построение индексов");
inline const QString RestoreFinish = QStringLiteral("Завершение восстановления");
inline const QString Replacing = QStringLiteral("Замена текущей базы восстановленной");
} // namespace Stage

// Log lines.
inline const QString LogBackupTo = QStringLiteral("Сохраняем резервную копию базы в файл ");
inline const QString LogBackupDone = QStringLiteral("Создание резервной копии успешно завершено");
inline const QString LogRestoreFrom = QStringLiteral("Восстановление базы из файла ");
inline const QString LogUnpacked =
    QStringLiteral("Файл успешно распакован. Удаляем существующую базу");
inline const QString LogRestored = QStringLiteral("База успешно восстановлена");
// %1 the live file, %2 the name it was given.
inline const QString LogLiveKept = QStringLiteral("Прежняя база %1 сохранена как %2");
// %1 the copy that could not be dropped.
inline const QString LogCopyNotDropped = QStringLiteral("Не удалось удалить копию базы %1: %2");

} // namespace BackupText
