#pragma once

#include "shell/TListController.h"

// The users reference book (SPR_SOTR) without its window: every user by name, added, changed and
// deleted by the key ID_SOTR, with rights (LAW) and password (PASS) written as the card sets them.
TListController::Definition UserListDefinition();
