#pragma once

#include "grid/DatasetModel.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLayout>
#include <QShowEvent>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>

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

// While one exists, the layouts that windows store (SaveFormLayout without settings) gather in one
// settings object, written to the file once when it goes: the main window's close stores every
// tab's layout with one write, not one each (each write waits for the disk).
class FormLayoutBatch {
public:
    FormLayoutBatch();
    ~FormLayoutBatch();
    FormLayoutBatch(const FormLayoutBatch&) = delete;
    FormLayoutBatch& operator=(const FormLayoutBatch&) = delete;

private:
    std::unique_ptr<QSettings> m_settings; // none in a batch inside another
};

// Keeps a window within the available area of its screen (what the desktop's panels leave),
// frame and title bar included: a window larger than that area is made smaller, one reaching
// out of it is moved in just as far as needed. A maximized or minimized window is left alone.
void FitToScreen(QWidget* window);

// The width a title bar needs to show the title whole beside the window manager's buttons.
int TitleBarWidth(const QString& title);
// Widens a dialog whose title would be cut in its title bar; a dialog of fixed width keeps it.
void FitWindowTitle(QWidget* window);

// A dialog's title bar offers closing only: a modal dialog is neither minimised nor maximised.
// A dialog that asked for a maximise button itself (a report's preview) keeps it. Takes effect
// when the dialog is next shown; call it before the dialog is first shown.
void SetDialogTitleButtons(QWidget* dialog);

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
        if (!e->spontaneous()) {
            if (!m_open) {
                m_open = true;
                FormShow();
            }
            sizeToContents();
        }
        // A dialog not placed by its stored layout is placed over its parent here.
        Base::showEvent(e);
        // Whatever the stored or designed size, the window opens within the screen.
        if (!e->spontaneous() && this->isWindow()) {
            if (QLayout* l = this->layout())
                l->activate();
            FitToScreen(this);
        }
    }
    // Before the window is fitted to the screen at a showing: a size that follows the contents.
    virtual void sizeToContents() {}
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

// A dialog closes through done() (OK, Cancel, Esc) without a close event. Its title bar offers
// closing only. A dialog of fixed content (a card, the password change) is exactly as large as its
// contents, its designed minimum and its whole title ask, and follows its contents: nothing to
// resize, no empty strips.
template <> class TMyForm<QDialog> : public myform_detail::TMyFormCore<QDialog> {
public:
    explicit TMyForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : myform_detail::TMyFormCore<QDialog>(parent, flags) {
        SetDialogTitleButtons(this);
    }

protected:
    void setFixedContent(bool on) { m_fixedContent = on; }
    void done(int r) override {
        closeOnce();
        QDialog::done(r);
    }
    void showEvent(QShowEvent* e) override {
        if (!e->spontaneous() && !m_fixedContent)
            FitWindowTitle(this);
        if (!e->spontaneous() && m_fixedContent && !m_designMin) {
            // What the dialog asked for itself, before its size is fixed.
            m_designMin = minimumSize();
        }
        myform_detail::TMyFormCore<QDialog>::showEvent(e);
    }
    void sizeToContents() override { fixToContents(); }
    bool event(QEvent* e) override {
        const bool handled = myform_detail::TMyFormCore<QDialog>::event(e);
        // Contents shown, hidden or changed: the layout has been asked again.
        if (e->type() == QEvent::LayoutRequest && m_designMin)
            fixToContents();
        return handled;
    }

private:
    void fixToContents() {
        QLayout* l = layout();
        if (!m_fixedContent || !m_designMin || !l || m_fixing)
            return;
        m_fixing = true;
        l->activate();
        int w = std::max(
            {l->totalSizeHint().width(), m_designMin->width(), TitleBarWidth(windowTitle())});
        int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
        h = std::max({h, m_designMin->height(), l->totalMinimumSize().height()});
        setFixedSize(w, h);
        m_fixing = false;
    }
    bool m_fixedContent = false;
    bool m_fixing = false;
    std::optional<QSize> m_designMin;
};
