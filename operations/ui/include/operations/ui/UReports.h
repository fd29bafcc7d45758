#pragma once

#include "operations/Shifts.h"
#include "shell/TListForm.h"
#include "shell/ULogin.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// "Менеджер отчетов": the report templates, their cards, the designer and the preview of the
// main window's report object, and the exchange of templates through .mer files. Right 13
// enables the commands that change templates; running and exporting need no more than the
// right that opened the window.
class TFrmReports : public TListForm {
    Q_OBJECT
public:
    TFrmReports(FbConnection& conn, const TUserSession& session, QWidget* parent = nullptr);

    QAction* ADesign = nullptr; // "Дизайн"
    QAction* ARun = nullptr;    // "Запустить"
    QAction* ALoad = nullptr;   // "Импорт", Ctrl+O
    QAction* ASave = nullptr;   // "Экспорт", Ctrl+S
    QAction* AClose = nullptr;  // "Закрыть", Esc

    // The main window's report object: the designer or the preview for the current row, and
    // the release of the row when the window closes. Set by the program.
    std::function<void(FbDataset& row)> designReport;
    std::function<void(FbDataset& row)> runReport;
    std::function<void()> releaseReport;
    // "Запустить" of a template of the shifts asks which shift it is for (askSmena: the current
    // one proposed, none when cancelled) and hands it to the reports ("Код_Смены") before the
    // run, as the shifts list's print menu does. Set by the program; askSmena by tests.
    std::function<void(int idSmena)> setPrintSmena;
    std::function<std::optional<int>()> askSmena;

    // The file dialogs, which tests answer: the file for one template (the proposed name
    // given), the folder for several, the files to import. Empty: cancelled.
    std::function<QString(const QString& proposedName)> askExportFile;
    std::function<QString(int count)> askExportFolder;
    std::function<QStringList()> askImportFiles;

    // The ids of the selected templates in the order they were selected.
    QList<int> SelectedIds();

    void SetUserLaw() override;
    void FormClose() override;

protected:
    bool ShowCard(TListController::CardMode mode) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void exportSelected();
    void importFiles();
    void guardedRun(const std::function<void()>& f);

    const TUserSession& m_session;
};

// "Выбор смены": the shift a report is prepared for, the newest first.
class TFrmSelectSmena : public TMyForm<QDialog> {
    Q_OBJECT
public:
    // Proposes the current shift (the first one when it is not among them).
    TFrmSelectSmena(const std::vector<ShiftInfo>& shifts, int current, QWidget* parent = nullptr);
    QComboBox* CmbSmena = nullptr;
    int chosen() const;

    static constexpr const char* kNoShifts = "Нет ни одной смены";
    // Shows the dialog over the shifts of the database; the chosen shift on OK, none on Cancel
    // or when there is no shift (said).
    static std::optional<int> Ask(FbConnection& conn, QWidget* parent);
};

// "Отчет": a template's order, name, kind, access level, comment and the favourite mark.
class TFrmEReports : public TCardForm {
    Q_OBJECT
public:
    explicit TFrmEReports(FbDataset& dataset, QWidget* parent = nullptr);
    QSpinBox* EIdx = nullptr;
    QLineEdit* EName = nullptr;
    QComboBox* CmbTip = nullptr;
    QSpinBox* ELevel = nullptr;
    QPlainTextEdit* EKomment = nullptr;
    QCheckBox* CbFav = nullptr;
};
