/*
 * Holds the single table of imported library functions, created on first use.
 */
#include "devices/ControllerImports.h"

ControllerImports& CtrlImports() {
    static ControllerImports imports;
    return imports;
}
