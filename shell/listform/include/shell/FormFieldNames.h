#pragma once

class QString;
class QWidget;

// Names the fields of a window for assistive technology after the captions the user reads
// beside them, so that a screen reader says "Тариф" of the tariff's combo box and not only the
// tariff chosen. Every row of every form layout under the root names its field by its label:
// the field itself where it is an editor, else the first editor inside it (a date with its
// "Сейчас" and "Сегодня" buttons is named, not the row around them), and the label becomes
// that editor's buddy (Qt finds a label only among an editor's siblings, so the name is set on
// the editor itself). An editor alone on a page of a tab widget, outside any labelled row, is
// named by the page's tab. A name already set stays; rows without a label keep the field's own
// text (a check box's). Running it again names only what is new.
void NameFormFields(QWidget* root);

// A caption (a label's, a button's) as it is read: without the marks of its mnemonic ("&&"
// stands for one "&", a single "&" marks the mnemonic).
QString WithoutMnemonic(const QString& text);

// Whether a widget is an editor a form names: a text, number, date, combo or list box, a check
// box or a slider (not a push button).
bool IsFormEditor(const QWidget* widget);

// Makes Qt's combo boxes answer their accessible name as their name, as every other editor
// does; on this platform Qt gives the current entry instead. A combo without a name still
// answers its entry. Installed once per program; the card base class does it.
void InstallComboBoxNames();
