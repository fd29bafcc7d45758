#pragma once

#include "shell/SprConstValues.h"
#include "shell/UMyForm.h"

#include <QDialog>
#include <QPushButton>
#include <functional>

class FbConnection;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;

// A colour field: a button showing the colour; a click chooses another in the colour dialog.
// The value is the settings' 0x00BBGGRR integer (0xFF0000 is blue).
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);
    int colorValue() const { return m_value; }
    void setColorValue(int bgr);
    // The colour the button shows.
    QColor shownColor() const;

    static QColor toColor(int bgr);
    static int fromColor(const QColor& colour);

private:
    void choose();
    int m_value = 0;
};

// "Настройки программы": this workstation's devices, the table style of every grid and the
// settings shared by all workstations, on five pages; OK writes them all, Cancel nothing. The
// button "Сбросить настройки форм" deletes every stored window layout at once.
class TFrmSprConst : public TMyForm<QDialog> {
    Q_OBJECT
public:
    // conn: where the lists are read and the shared settings written (null: the program's).
    explicit TFrmSprConst(FbConnection* conn = nullptr, QWidget* parent = nullptr);
    ~TFrmSprConst() override;

    // Reads the lists, then shows the dialog modally; true when it closed with OK. A failing
    // read is thrown before the dialog opens.
    static bool Execute(FbConnection* conn = nullptr, QWidget* parent = nullptr);

    // Fills the controller and cash-desk lists from the database; errors are thrown.
    void FillLists();

    void FormShow() override;
    // Before OK closes: the text still being typed reaches its field.
    void FormCloseQuery();
    // Writes the values shown; false (the message shown, the dialog open) when a write failed.
    bool WriteSettings();

    void BitBtn1Click();  // "Сбросить настройки форм"
    void BitBtn22Click(); // "Х": no font name
    void BitBtn42Click(); // "Сделать по умолчанию"

    // The values as the fields show them.
    TSprConstValues ShownValues() const;

    // How a question is asked (Yes: true) and a failure shown; message boxes unless set.
    std::function<bool(const QString&)> Ask;
    std::function<void(const QString&)> ShowMessage;

    QTabWidget* PageControl = nullptr;
    // "Оборудование рабочего места"
    QCheckBox* chkConvertExist = nullptr;
    QLineEdit* EConvertPort = nullptr;
    QComboBox* CmbConvertSpeed = nullptr;
    QListWidget* CLBEquip = nullptr;
    QComboBox* cmbKassa = nullptr;
    // Shown while the converter's settings differ from those the dialog opened with (the
    // converter is opened at the start only): the dialog opened again before a new start does
    // not show it for a change saved earlier.
    QLabel* LRestart = nullptr;
    // "Таблицы"
    ColorButton* ccb_contentevent = nullptr;
    ColorButton* ccb_contentodd = nullptr;
    ColorButton* ccb_selection = nullptr;
    QFontComboBox* fncb_table_font_name = nullptr;
    QSpinBox* fncb_table_font_size = nullptr;
    QPushButton* BitBtn22 = nullptr;
    QPushButton* BitBtn42 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    // "Уведомления"
    QSpinBox* ETimeAlarm = nullptr;
    QComboBox* cmbTimeStep = nullptr;
    QSpinBox* ETimeHourStart = nullptr;
    ColorButton* cmbColorError = nullptr;
    ColorButton* cmbColorStart = nullptr;
    ColorButton* cmbColorContinue = nullptr;
    ColorButton* cmbColorService = nullptr;
    ColorButton* cmbColorLate = nullptr;
    ColorButton* cmbColorJustStart = nullptr;
    ColorButton* cmbColorEnd = nullptr;
    ColorButton* cmbColorOverdue = nullptr;
    // "Управление питанием"
    QSpinBox* EManageTimeBefore = nullptr;
    QSpinBox* EManageTimeAfter = nullptr;
    QSpinBox* EManageTimeAlarm = nullptr;
    // "Продажи"
    QCheckBox* chkExpShowComment = nullptr;
    QSpinBox* ECashSymaLimit = nullptr;

    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

public slots:
    void accept() override;

private:
    void showValues(const TSprConstValues& v);
    // The converter is opened at the start only: a change of it needs a new start.
    void updateRestartNote();

    FbConnection* m_conn;
    TSprConstValues m_started;
};
