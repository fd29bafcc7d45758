#pragma once

#include "grid/DatasetModel.h"

#include <QCloseEvent>
#include <QDialog>
#include <QShowEvent>
#include <QWidget>

class QSettings;

// The stored layout of a window: its bounds and state, its splitters, grids and tree lists,
// under "Forms/<class name in lower case>" of the workstation's settings. A window keeps one
// layout per class, shared by all its instances.
//
// The variants without settings use the program's settings store; tests pass their own.
QString FormLayoutKey(const QWidget* form);
void SaveFormLayout(QWidget* form);
void RestoreFormLayout(QWidget* form);
void SaveFormLayout(QWidget* form, QSettings& settings);
void RestoreFormLayout(QWidget* form, QSettings& settings);

// Widens a dialog whose title would be cut in its title bar (title text, the window
// manager's buttons and margins); a dialog of fixed width keeps it.
void FitWindowTitle(QWidget* window);

// The role under which a model may give a column's stable name for stored layouts; a model
// without it is matched by the column's header text.
inline constexpr int ColumnNameRole = GridColumnNameRole;

// What every window of the program answers whatever its Qt base: the main window re-applies
// the rights of the open windows through it when the user's own rights change.
class TFormRights {
public:
    virtual ~TFormRights() = default;
    // Enables the window's actions from the user's rights; the base form grants nothing.
    virtual void SetUserLaw() {}
};

namespace myform_detail {

template <class Base> class TMyFormCore : public Base, public TFormRights {
public:
    using Base::Base;

    // Called once per opening, when the window is first shown: brings back its stored layout.
    // A window's own show handler calls this first, then does its own work (queries, lists,
    // SetUserLaw). A window shown again without being closed (its tab clicked, a minimised or
    // restored tab, its frame shown again) keeps its rows, current row, period and scroll.
    virtual void FormShow() { RestoreFormLayout(this); }
    // Called once when the window closes: stores its layout. The next show is a new opening.
    virtual void FormClose() { SaveFormLayout(this); }

protected:
    void showEvent(QShowEvent* e) override {
        if (!e->spontaneous() && !m_open) {
            m_open = true;
            FormShow();
        }
        Base::showEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        Base::closeEvent(e);
        if (e->isAccepted())
            closeOnce();
    }
    void closeOnce() {
        if (m_open) {
            m_open = false;
            FormClose();
        }
    }

private:
    bool m_open = false;
};

} // namespace myform_detail

// The base of the program's windows: a mixin over QWidget, QDialog or QMainWindow. Windows that
// derive from it declare Q_OBJECT, as their class name keys their stored layout.
template <class Base> class TMyForm : public myform_detail::TMyFormCore<Base> {
public:
    using myform_detail::TMyFormCore<Base>::TMyFormCore;
};

// A dialog closes through done() (OK, Cancel, Esc) without a close event.
template <> class TMyForm<QDialog> : public myform_detail::TMyFormCore<QDialog> {
public:
    using myform_detail::TMyFormCore<QDialog>::TMyFormCore;

protected:
    void done(int r) override {
        closeOnce();
        QDialog::done(r);
    }
    void showEvent(QShowEvent* e) override {
        if (!e->spontaneous())
            FitWindowTitle(this);
        myform_detail::TMyFormCore<QDialog>::showEvent(e);
    }
};
