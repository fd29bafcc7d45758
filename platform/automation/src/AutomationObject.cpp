#include "automation/AutomationObject.h"

// The interface is header-only; this unit keeps its vtable in one place.
