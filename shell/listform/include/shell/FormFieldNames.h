#pragma once

class QString;
class QWidget;

// Names the fields of a window for assistive technology after the captions the user reads
// beside them, so that a screen reader says "Тариф" of the tariff's combo box and not only the
// tariff chosen (a combo box answers its entry as its name and is labelled by the label). Every row
// of every form layout under the root names its field by its label: the field itself where it is an
// editor, else the first editor inside it (a date with its "Сейчас" and "Сегодня" buttons is named,
// not the row around them), and the label becomes that editor's buddy (Qt finds a label only among
// an editor's siblings, so the name is set on the editor itself). An editor alone on a page of a
// tab widget, outside any labelled row, is named by the page's tab. A name already set stays; rows
// without a label keep the field's own text (a check box's). Running it again names only what is
// new.
void NameFormFields(QWidget* root);

// Whether a widget is an editor a form names: a text, number, date, combo or list box, a check
// box or a slider (not a push button).
bool IsFormEditor(const QWidget* widget);

// Makes Qt's combo boxes answer their current entry as their name, as Qt does on this platform,
// and their label through the "labelled by" relation wherever the label stands in the window,
// so that a screen reader says "Касса" and the desk chosen. Installed once per program; the
// program does it at start and the card base class does it too.
void InstallComboBoxLabels();
