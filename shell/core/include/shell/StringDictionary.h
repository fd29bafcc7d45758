#pragma once

#include <QString>

// The program's shared interface texts, named and kept in one place: the messages that windows
// and their logic word alike, and the Russian texts the grids and Qt's own dialogs receive at
// start-up. Nothing changes them while the program runs.
namespace Dict {

// The program's name, as its windows and message boxes are captioned.
inline const QString ProgramName = QStringLiteral("Селвант. Бриндова");

// --- The old-version question of the start-up; %1 the structure's version, %2 the program's ---
inline const QString BaseVersionHigher =
    QStringLiteral("Версия структуры базы данных [%1] выше версии программы [%2]");
inline const QString BaseVersionLower =
    QStringLiteral("Версия структуры базы данных [%1] ниже версии программы [%2]");
inline const QString CloseProgram = QStringLiteral("Закрыть программу");
inline const QString ChooseOtherBase = QStringLiteral("Выбрать другую базу данных");
inline const QString UpgradeBaseToProgram =
    QStringLiteral("Обновить структуру базы данных до версии программы");

// --- The change of password ---
inline const QString WrongOldPassword = QStringLiteral("Неправильно введен старый пароль");
inline const QString NewPasswordsDiffer = QStringLiteral("Новые пароли не совпадают");

// --- The users list, and every list that does not word its question itself ---
inline const QString DeleteQuestion = QStringLiteral("Удалить?");

// --- The settings dialog: a shared setting another workstation is changing right now ---
inline const QString SettingsChangedElsewhere = QStringLiteral(
    "Настройки программы сейчас изменяются на другом рабочем месте, поэтому они не сохранены. "
    "Нажмите OK еще раз немного позже или закройте окно кнопкой Отмена.");

// --- The database structure upgrade ---
namespace UpdateBasa {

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

} // namespace UpdateBasa

// --- The grids' own texts, handed to them at start-up ---
namespace Grid {

inline const QString NoDataInfo = QStringLiteral("<Данных для отображения нет>");
inline const QString SortAscending = QStringLiteral("Сортировка по возрастанию");
inline const QString SortDescending = QStringLiteral("Сортировка по убыванию");
inline const QString SortNone = QStringLiteral("Без сортировки");
inline const QString BestFit = QStringLiteral("Подобрать ширину");
inline const QString BestFitAllColumns = QStringLiteral("Подобрать ширину всех колонок");

} // namespace Grid

} // namespace Dict
