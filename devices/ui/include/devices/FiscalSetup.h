#pragma once

class QWidget;

// Connects the program's fiscal register layer to the rest of the program: its messages go to
// message boxes, its log lines to the program log, its device settings and driver choice to the
// workstation's settings, the cash desk of the workstation to the settings loader, and its
// drivers come from the late-bound object factory (plug-ins, or the built-in register
// emulators when the workstation's settings enable them).
void InstallFiscalLayer(QWidget* messageParent);
