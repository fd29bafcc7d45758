#pragma once

#include "shell/TListController.h"

// The users reference book (SPR_SOTR) without its window: every user by name, added, changed and
// deleted by the key ID_SOTR, with rights (LAW) and password (PASS) written as the card sets them.
// Only a user with the right to edit users adds, changes, copies and deletes them.
TListController::Definition UserListDefinition();
inline constexpr const char* kNoUsersEdit = "У вас нет права изменять справочник пользователей";

namespace UserListTexts {
// The name typed.
inline constexpr const char* kNameTaken = "Пользователь с именем \"%1\" уже есть";
inline constexpr const char* kLastEditorRight =
    "Право \"Пользователи. Редактирование\" есть только у этого пользователя: без него никто не "
    "сможет изменять пользователей";
inline constexpr const char* kLastEditorDelete =
    "Этого пользователя удалить нельзя: только у него есть право \"Пользователи. "
    "Редактирование\", и без него никто не сможет изменять пользователей";
inline constexpr const char* kOwnDelete =
    "Нельзя удалить пользователя, под которым выполнен вход в программу";
inline constexpr const char* kChangedElsewhere =
    "Пользователей сейчас изменяют на другом рабочем месте, поэтому изменение не сохранено. "
    "Повторите его немного позже.";
} // namespace UserListTexts

// True when a user other than idSotr (0 for one not stored yet) has the name; blanks around it
// and the letters' case do not count, as the login list would show both alike.
bool UserNameTaken(FbConnection& conn, const QString& name, int idSotr);

// The save's own check of a change of the users, made after the change is written and before it
// is committed, in the same transaction (the list's afterApply): every user's row is locked first,
// so that two workstations saving users at the same moment cannot both pass it (the later one is
// refused with kChangedElsewhere, or finds the earlier one's committed row). Then it refuses, by
// throwing FbError with the reason, which takes the change back:
// - a user added or changed whose name another user has (kNameTaken);
// - any change after which nobody holds right 1 "Пользователи. Редактирование": the last
//   holder neither gives it up (kLastEditorRight) nor is deleted (kLastEditorDelete);
// - the deletion of the logged-in user, loggedInId (kOwnDelete).
void CheckUsersChange(FbConnection& conn, TListController::Change change,
                      const TListController::Row& row, int loggedInId);
