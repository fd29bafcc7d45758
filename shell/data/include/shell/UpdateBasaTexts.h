#pragma once

#include <QString>

// The texts of the database structure upgrade, kept together so that the string dictionary can
// take them over as they stand.
namespace UpdateBasaText {

inline const QString Caption = QStringLiteral("Обновление базы данных");
inline const QString Heading = QStringLiteral("Обновление базы данных ...");
inline const QString LoadingScript = QStringLiteral("Загрузка структуры из скрипта");
inline const QString LoadingBase = QStringLiteral("Загрузка структуры текущей базы");
inline const QString Comparing = QStringLiteral("Сравнение структур");
inline const QString Executing = QStringLiteral("Выполнение скрипта обновления");
inline const QString Done = QStringLiteral("Обновление успешно завершено");
inline const QString Failed = QStringLiteral("Ошибка обновления");
inline const QString WithMessage = QStringLiteral("с сообщением:");
inline const QString StatementError = QStringLiteral("(ошибка)");
inline const QString ScriptCaption = QStringLiteral("Скрипт обновления");

// Log lines; %1 the program's version text.
inline const QString LogUpgradeTo = QStringLiteral("Обновление базы до версии: %1");
inline const QString LogScript = QStringLiteral("Скрипт обновления структуры базы:");

// The exclusive-access question (Retry and Cancel) and its caption.
inline const QString ConfirmCaption = QStringLiteral("Требуется подтверждение");
inline const QString ExclusiveAccess = QStringLiteral(
    "Для обновления необходим монопольный доступ к базе, пусть все остальные пользователи "
    "выйдут из программы.");
// %1 the server account: it sees only its own attachments, so others cannot be counted.
inline const QString OthersUnseen = QStringLiteral(
    "Пользователь сервера %1 не видит подключений других пользователей к базе, поэтому "
    "монопольный доступ проверить нельзя. Подключитесь к базе как SYSDBA, владелец базы "
    "или с ролью RDB$ADMIN.");

// Changes refused while comparing: %1 table, %2 column, %3 old type, %4 new type.
inline const QString ColumnLosesData =
    QStringLiteral("Изменение поля %1.%2 с %3 на %4 приведет к потере данных");
inline const QString ColumnNotInPlace =
    QStringLiteral("Поле %1.%2 нельзя изменить с %3 на %4 без пересоздания поля");
// %1 domain or table, %2 old, %3 new.
inline const QString ObjectLosesData =
    QStringLiteral("Изменение %1 с %2 на %3 приведет к потере данных");
inline const QString ObjectNotInPlace =
    QStringLiteral("%1 нельзя изменить с %2 на %3 без пересоздания");
inline const QString Unsupported = QStringLiteral("Объект %1 не может быть создан обновлением");

// What the script lacks and the database keeps, logged: %1 the name (%1.%2 for a column).
inline const QString KeptTable =
    QStringLiteral("Таблицы %1 нет в скрипте: она сохранена вместе с данными");
inline const QString KeptColumn =
    QStringLiteral("Поля %1.%2 нет в скрипте: оно сохранено вместе с данными");
inline const QString KeptGenerator = QStringLiteral("Генератора %1 нет в скрипте: он сохранен");
inline const QString KeptDomain =
    QStringLiteral("Домена %1 нет в скрипте: он сохранен, его использует сохраненное поле");
inline const QString KeptRole = QStringLiteral("Роли %1 нет в скрипте: она сохранена");

} // namespace UpdateBasaText
