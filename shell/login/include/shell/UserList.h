#pragma once

#include "shell/TListController.h"

// The users reference book (SPR_SOTR) without its window: every user by name, added, changed and
// deleted by the key ID_SOTR, with rights (LAW) and password (PASS) written as the card sets them.
// Only a user with the right to edit users adds, changes, copies and deletes them.
TListController::Definition UserListDefinition();
inline constexpr const char* kNoUsersEdit = "У вас нет права изменять справочник пользователей";
