/*
 * Drives the settings dialog from stored values to stored values: a test seeds SPR_CONSTS or a
 * temporary settings folder, LoadConsts reads both, the dialog shows what was loaded, and OK
 * writes it back to the same two places. One fixture prepares the rows and the dialog and catches
 * its questions and messages; a second builds on it to open the dialog from the main window.
 * Seeding has to come before loading, and loading before opening. Table values are written in the
 * connection's default transaction without a commit, so a test that needs another connection to
 * see a row commits it itself.
 */
#include "FbSuiteDb.h"
#include "TextsFit.h"
#include "fb/FbQuery.h"
#include "registry/SettingsStore.h"
#include "shell/SprConstValues.h"
#include "shell/StringDictionary.h"
#include "shell/UConsts.h"
#include "shell/UMain.h"
#include "shell/USprConst.h"
#include "shell/UTQOperDB.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

const QString kConsts = QStringLiteral("Consts");
const QString kStyle = QStringLiteral("Forms/default");

// A database with three controllers and two cash desks, settings in a private folder, and the
// dialog on that database with its questions and messages answered by the test.
class SettingsDialog : public FbSuiteDb {
protected:
    // The deletes come first because a test may have committed rows of its own, which the rollback
    // in TearDown cannot remove. The ids deliberately do not follow the names (Зал 2 is 7, Зал 3
    // is 5), so a mix-up of id order and name order shows.
    void SetUp() override {
        SettingsStore::setFolder(dir.path());
        for (const char* sql :
             {"delete from SPR_CONSTS", "delete from SPR_EQUIP", "delete from SPR_KASSA",
              "insert into SPR_EQUIP (ID_EQUIP, NAME) values (3, 'Зал 1')",
              "insert into SPR_EQUIP (ID_EQUIP, NAME) values (7, 'Зал 2')",
              "insert into SPR_EQUIP (ID_EQUIP, NAME) values (5, 'Зал 3')",
              "insert into SPR_KASSA (ID_KASSA, NAME) values (2, 'Бар')",
              "insert into SPR_KASSA (ID_KASSA, NAME) values (1, 'Касса зала')"})
            exec(QString::fromUtf8(sql));
        // Committed so that these rows survive a later rollback and a second connection sees the
        // same starting state, with SPR_CONSTS empty.
        db->conn().defaultTransaction().commit();
    }
    // The dialog holds a pointer to the connection, so it goes before the rollback. The rollback
    // then drops the settings a test left uncommitted. The folder is released last, before the
    // fixture's destructor removes it from disk.
    void TearDown() override {
        dlg.reset();
        db->conn().defaultTransaction().rollback();
        SettingsStore::setFolder({});
    }
    // Leaves the change uncommitted; SetUp or the test decides whether it is committed or rolled
    // back.
    static void exec(const QString& sql) {
        FbQuery q(db->conn(), sql);
        q.exec();
    }
    // One row per name: a second call for the same name overwrites the value. The texts are placed
    // straight into the SQL between quotes, so a value must not contain a single quote, and both
    // must be Latin-1.
    static void setConst(const char* name, const char* value) {
        exec(QStringLiteral("update or insert into SPR_CONSTS (CONST_NAME, CONST_VALUE) "
                            "values ('%1', '%2') matching (CONST_NAME)")
                 .arg(QString::fromLatin1(name), QString::fromLatin1(value)));
    }
    // The value of a shared setting as the program's transaction sees it (null: no row).
    static QString storedConst(const QString& name) {
        FbQuery q(db->conn(),
                  QStringLiteral("select CONST_VALUE from SPR_CONSTS where CONST_NAME = :n"));
        q.setParam(QStringLiteral("n"), name);
        q.exec();
        // The marker keeps a missing row apart from a row whose value is empty; tests compare with
        // it to prove that nothing was written.
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    // Loads the settings as the login does (unless told not to) and opens the dialog.
    TFrmSprConst& open(bool load = true) {
        if (load)
            LoadConsts(&db->conn());
        // Assigning the new dialog destroys the one from an earlier call, so a reference kept from
        // a previous open() is dangling from here on.
        dlg = std::make_unique<TFrmSprConst>(&db->conn());
        // Yes to every question, with the text recorded. A test that needs another answer replaces
        // Ask after open(), since each call installs this one again.
        dlg->Ask = [this](const QString& q) {
            questions << q;
            return true;
        };
        dlg->ShowMessage = [this](const QString& m) { messages << m; };
        dlg->FillLists();
        // Shown without an event loop of its own, so control returns to the test, which then edits
        // fields and clicks buttons directly.
        dlg->show();
        return *dlg;
    }
    // Sets every item, not just the listed ones: an id left out is unticked, and an empty list
    // unticks them all. Items are matched by the id in their user data, not by position.
    static void tick(TFrmSprConst& d, const QList<int>& ids) {
        for (int i = 0; i < d.CLBEquip->count(); ++i) {
            QListWidgetItem* item = d.CLBEquip->item(i);
            item->setCheckState(ids.contains(item->data(Qt::UserRole).toInt()) ? Qt::Checked
                                                                               : Qt::Unchecked);
        }
    }
    // The value must be among the items: findData gives -1 for an unknown one, and that would
    // clear the selection instead of failing.
    static void choose(QComboBox* box, int value) { box->setCurrentIndex(box->findData(value)); }

    QTemporaryDir dir;
    std::unique_ptr<TFrmSprConst> dlg;
    // Both lists grow over the whole test, across every dialog it opens, so one check at the end
    // covers all rounds of a loop.
    QStringList questions;
    QStringList messages;
};

} // namespace

TEST_F(SettingsDialog, HasTheFivePagesInOrderAndOpensOnTheFirst) {
    TFrmSprConst& d = open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Настройки программы"));
    QStringList pages;
    for (int i = 0; i < d.PageControl->count(); ++i)
        pages << d.PageControl->tabText(i);
    EXPECT_EQ(pages,
              (QStringList{QStringLiteral("Оборудование рабочего места"), QStringLiteral("Таблицы"),
                           QStringLiteral("Уведомления"), QStringLiteral("Управление питанием"),
                           QStringLiteral("Продажи")}));
    EXPECT_EQ(d.PageControl->currentIndex(), 0);
    // A tab widget shows just its current page, so each page is brought to the front before its
    // texts are measured.
    for (int i = 0; i < d.PageControl->count(); ++i) {
        d.PageControl->setCurrentIndex(i);
        expectTextsFit(&d);
    }
    // Both lists are in name order. By id the controllers would read Зал 1, Зал 3, Зал 2 (3, 5,
    // 7), and Касса зала (1) would come before Бар (2).
    QStringList equip, desks;
    for (int i = 0; i < d.CLBEquip->count(); ++i)
        equip << d.CLBEquip->item(i)->text();
    for (int i = 0; i < d.cmbKassa->count(); ++i)
        desks << d.cmbKassa->itemText(i);
    EXPECT_EQ(equip, (QStringList{QStringLiteral("Зал 1"), QStringLiteral("Зал 2"),
                                  QStringLiteral("Зал 3")}));
    EXPECT_EQ(desks, (QStringList{QStringLiteral("<ККМ не подключена>"), QStringLiteral("Бар"),
                                  QStringLiteral("Касса зала")}));
    // The entry for no register carries 0, which is what OK stores in IdKassa when it is chosen.
    EXPECT_EQ(d.cmbKassa->itemData(0).toInt(), 0);
}

TEST_F(SettingsDialog, ShowsTheLoadedValuesNotValuesReadAgain) {
    WriteConstsInt(QStringLiteral("ConvertExist"), 1);
    WriteConstsStr(QStringLiteral("ConvertPort"), QStringLiteral("/dev/ttyUSB0"));
    WriteConstsInt(QStringLiteral("ConvertSpeed"), 57600);
    WriteConstsInt(QStringLiteral("IdKassa"), 1);
    // Ids, each followed by a semicolon. Their order here carries no meaning: 7 and 5 tick Зал 2
    // and Зал 3, wherever those stand in the list.
    WriteConstsStr(QStringLiteral("ConverControls"), QStringLiteral("7;5;"));
    setConst("TIME_ALARM", "120"); // above a spin box's usual 99
    setConst("TIME_STEP", "15");
    setConst("TIME_HOUR_START", "8");
    setConst("COLOR_SERVICE", "0"); // shown with its default: blue
    setConst("MANAGE_TIME_ALARM", "600");
    setConst("EXP_SHOW_COMMENT", "1");
    SettingsStore::writeInt(kStyle, QStringLiteral("table_color_event"), 0x123456);
    SettingsStore::writeString(kStyle, QStringLiteral("table_font_name"), QStringLiteral("Tahoma"));
    LoadConsts(&db->conn());
    setConst("TIME_ALARM", "5"); // after the load: not shown

    // Opened without loading again, otherwise the 5 written just above would replace the loaded
    // 120. A dialog that read the table itself would show 5 as well.
    TFrmSprConst& d = open(false);
    EXPECT_TRUE(d.chkConvertExist->isChecked());
    EXPECT_EQ(d.EConvertPort->text(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(d.CmbConvertSpeed->currentText(), QStringLiteral("57600"));
    EXPECT_EQ(d.cmbKassa->currentText(), QStringLiteral("Касса зала"));
    QStringList ticked;
    for (int i = 0; i < d.CLBEquip->count(); ++i)
        if (d.CLBEquip->item(i)->checkState() == Qt::Checked)
            ticked << d.CLBEquip->item(i)->text();
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("Зал 2"), QStringLiteral("Зал 3")}));
    EXPECT_EQ(d.ETimeAlarm->value(), 120);
    EXPECT_EQ(d.cmbTimeStep->currentText(), QStringLiteral("15 мин."));
    EXPECT_EQ(d.ETimeHourStart->value(), 8);
    // Colour numbers keep red in the lowest byte and blue in the third: the default here is
    // 0xFF0000, which is blue, QColor(0, 0, 255), and not red.
    EXPECT_EQ(d.cmbColorService->shownColor(), QColor(0, 0, 255));
    EXPECT_EQ(d.cmbColorStart->shownColor(), QColor(0, 255, 0));
    EXPECT_EQ(d.EManageTimeAlarm->value(), 600);
    EXPECT_TRUE(d.chkExpShowComment->isChecked());
    // The table style: stored values shown, the others as the fields had them.
    EXPECT_EQ(d.ccb_contentevent->colorValue(), 0x123456);
    // Nothing was stored for this colour or for the font size below, so white and 0 are the values
    // used when the setting is missing.
    EXPECT_EQ(d.ccb_contentodd->colorValue(), 0xFFFFFF);
    EXPECT_EQ(d.fncb_table_font_name->currentText(), QStringLiteral("Tahoma"));
    EXPECT_EQ(d.fncb_table_font_size->value(), 0);
    // Number fields take any whole number from 0; the hour only up to 23.
    for (QSpinBox* f : {d.ETimeAlarm, d.EManageTimeBefore, d.EManageTimeAfter, d.EManageTimeAlarm,
                        d.fncb_table_font_size}) {
        EXPECT_EQ(f->minimum(), 0) << f->objectName().toStdString();
        EXPECT_GE(f->maximum(), 1000000) << f->objectName().toStdString();
    }
    EXPECT_EQ(d.ETimeHourStart->maximum(), 23);
}

// The converter and its controllers are opened when the program starts: a change of them says
// that it takes a new start; the other settings are in effect after OK and say nothing.
TEST_F(SettingsDialog, AChangedConverterSaysItTakesARestart) {
    WriteConstsStr(QStringLiteral("ConverControls"), QStringLiteral("7;"));
    TFrmSprConst& d = open();
    // isVisibleTo asks whether the label would show within the dialog, so the answer does not
    // depend on the window really being on screen. The label's tab page has to be the current one,
    // as it is after opening.
    const auto note = [&d] { return d.LRestart->isVisibleTo(&d); };
    EXPECT_FALSE(note());
    d.chkConvertExist->setChecked(true);
    EXPECT_TRUE(note());
    EXPECT_EQ(d.LRestart->text(),
              QStringLiteral("Конвертер и контроллеры подключаются при запуске программы: "
                             "изменения вступят в силу после ее перезапуска."));
    expectTextsFit(&d);
    // Undoing the edit hides the note again: it depends on whether the values differ from those
    // the dialog opened with, not on whether a field was touched.
    d.chkConvertExist->setChecked(false);
    EXPECT_FALSE(note());
    // Each change gets a fresh dialog, so the note is known to be hidden before it and its
    // appearance can be put down to that one field.
    for (const auto& change : std::vector<std::function<void(TFrmSprConst&)>>{
             [](TFrmSprConst& f) { f.EConvertPort->setText(QStringLiteral("/dev/ttyUSB1")); },
             [](TFrmSprConst& f) { choose(f.CmbConvertSpeed, 57600); },
             [](TFrmSprConst& f) {
                 // Only 7 was stored, so ticking 3 as well makes the set differ.
                 tick(f, {3, 7});
             }}) {
        TFrmSprConst& f = open();
        EXPECT_FALSE(f.LRestart->isVisibleTo(&f));
        change(f);
        EXPECT_TRUE(f.LRestart->isVisibleTo(&f));
    }
    // A cash desk and the shared settings take effect at once.
    TFrmSprConst& again = open();
    choose(again.cmbKassa, 2);
    again.ETimeAlarm->setValue(30);
    EXPECT_FALSE(again.LRestart->isVisibleTo(&again));
    // The notifications page reads right.
    QStringList labels;
    for (QLabel* l : again.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Период уведомления, мин.")));
}

TEST_F(SettingsDialog, OkWritesEachFieldToItsSetting) {
    struct Case {
        const char* what;
        std::function<void(TFrmSprConst&)> edit;
        QString group; // a settings group, or "" for SPR_CONSTS
        const char* name;
        // The expected value as text, since both stores are read back as strings: the colour
        // 0x0000FF is compared as "255".
        QString stored;
    };
    // Each row makes one edit and names the one setting to look at. Rows with an empty edit check
    // what OK writes for an untouched field. The row "typed, not yet left" puts text in the spin
    // box's inner editor without moving the focus, so OK itself has to take the typed 240.
    const Case cases[] = {
        {"controllers 3 and 7",
         [](TFrmSprConst& d) {
             // The round starts with controller 5 ticked, so the result 3;7; also proves that 5
             // was dropped and not added to.
             tick(d, {3, 7});
         },
         kConsts, "ConverControls", QStringLiteral("3;7;")},
        {"no controller", [](TFrmSprConst& d) { tick(d, {}); }, kConsts, "ConverControls", ""},
        {"no register", [](TFrmSprConst& d) { d.cmbKassa->setCurrentIndex(0); }, kConsts, "IdKassa",
         QStringLiteral("0")},
        {"a desk", [](TFrmSprConst& d) { choose(d.cmbKassa, 2); }, kConsts, "IdKassa",
         QStringLiteral("2")},
        {"converter", [](TFrmSprConst& d) { d.chkConvertExist->setChecked(true); }, kConsts,
         "ConvertExist", QStringLiteral("1")},
        {"port trimmed", [](TFrmSprConst& d) { d.EConvertPort->setText(" COM3 "); }, kConsts,
         "ConvertPort", QStringLiteral("COM3")},
        {"speed", [](TFrmSprConst& d) { choose(d.CmbConvertSpeed, 57600); }, kConsts,
         "ConvertSpeed", QStringLiteral("57600")},
        {"a colour stored as 0 goes back as its default", [](TFrmSprConst&) {}, "", "COLOR_SERVICE",
         QString::number(0xFF0000)},
        {"time step", [](TFrmSprConst& d) { choose(d.cmbTimeStep, 15); }, "", "TIME_STEP",
         QStringLiteral("15")},
        {"typed, not yet left",
         [](TFrmSprConst& d) { d.ETimeAlarm->findChild<QLineEdit*>()->setText("240"); }, "",
         "TIME_ALARM", QStringLiteral("240")},
        {"hour", [](TFrmSprConst& d) { d.ETimeHourStart->setValue(23); }, "", "TIME_HOUR_START",
         QStringLiteral("23")},
        {"colour", [](TFrmSprConst& d) { d.cmbColorLate->setColorValue(0x0000FF); }, "",
         "COLOR_LATE", QString::number(0x0000FF)},
        {"warning break", [](TFrmSprConst& d) { d.EManageTimeAlarm->setValue(3); }, "",
         "MANAGE_TIME_ALARM", QStringLiteral("3")},
        {"lead time", [](TFrmSprConst& d) { d.EManageTimeBefore->setValue(10); }, "",
         "MANAGE_TIME_BEFORE", QStringLiteral("10")},
        {"grace time", [](TFrmSprConst& d) { d.EManageTimeAfter->setValue(150); }, "",
         "MANAGE_TIME_AFTER", QStringLiteral("150")},
        {"comments", [](TFrmSprConst& d) { d.chkExpShowComment->setChecked(true); }, "",
         "EXP_SHOW_COMMENT", QStringLiteral("1")},
        {"overdue visit", [](TFrmSprConst& d) { d.cmbColorOverdue->setColorValue(0x0000C0); }, "",
         "COLOR_OVERDUE", QString::number(0x0000C0)},
        {"the sum asked about, not stored: its default", [](TFrmSprConst&) {}, "",
         "CASH_SYMA_LIMIT", QStringLiteral("100000")},
        {"the sum asked about", [](TFrmSprConst& d) { d.ECashSymaLimit->setValue(250000); }, "",
         "CASH_SYMA_LIMIT", QStringLiteral("250000")},
        {"even rows", [](TFrmSprConst& d) { d.ccb_contentevent->setColorValue(0x00FF00); }, kStyle,
         "table_color_event", QString::number(0x00FF00)},
        {"font", [](TFrmSprConst& d) { d.fncb_table_font_name->setEditText("DejaVu Sans"); },
         kStyle, "table_font_name", QStringLiteral("DejaVu Sans")},
        {"no font", [](TFrmSprConst& d) { d.BitBtn22->click(); }, kStyle, "table_font_name", ""},
        {"size", [](TFrmSprConst& d) { d.fncb_table_font_size->setValue(12); }, kStyle,
         "table_font_size", QStringLiteral("12")},
        {"defaults", [](TFrmSprConst& d) { d.BitBtn42->click(); }, kStyle, "table_color_select",
         QString::number(0x9C6C14)},
    };
    // The settings file and the values below are reset for every case, so that clearing a field or
    // restoring defaults has something different to overwrite. SPR_CONSTS is not cleared: once a
    // case stores TIME_STEP 15, later cases load 15. That is why the case expecting the default
    // sum of 100000 has to stand before the one that stores 250000.
    for (const Case& c : cases) {
        QFile::remove(SettingsStore::filePath());
        WriteConstsStr(QStringLiteral("ConverControls"), QStringLiteral("5;"));
        WriteConstsInt(QStringLiteral("IdKassa"), 1);
        SettingsStore::writeString(kStyle, QStringLiteral("table_font_name"),
                                   QStringLiteral("Tahoma"));
        SettingsStore::writeInt(kStyle, QStringLiteral("table_color_select"), 0x112233);
        // Set to 0 again each round, because every OK writes the colour back as its default,
        // 0xFF0000.
        setConst("COLOR_SERVICE", "0");
        TFrmSprConst& d = open();
        c.edit(d);
        d.BtnOk->click();
        // The dialog object outlives its closing, as dlg owns it until the next open(), so its
        // result can still be read here.
        EXPECT_EQ(d.result(), QDialog::Accepted) << c.what;
        EXPECT_FALSE(d.isVisible()) << c.what;
        const QString name = QString::fromLatin1(c.name);
        const QString stored = c.group.isEmpty()
                                   ? storedConst(name)
                                   : SettingsStore::readString(c.group, name, "<none>");
        EXPECT_EQ(stored, c.stored) << c.what;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(SettingsDialog, ANumberFieldLeftEmptyIsStoredAndShownAsZero) {
    struct Case {
        const char* name;
        // A pointer to member, not to a widget: every case opens a new dialog, and the field is
        // looked up in that dialog when the case runs.
        QSpinBox* TFrmSprConst::*field;
        QString group; // a settings group, or "" for SPR_CONSTS
    };
    const Case cases[] = {
        {"TIME_ALARM", &TFrmSprConst::ETimeAlarm, ""},
        {"TIME_HOUR_START", &TFrmSprConst::ETimeHourStart, ""},
        {"MANAGE_TIME_ALARM", &TFrmSprConst::EManageTimeAlarm, ""},
        {"MANAGE_TIME_BEFORE", &TFrmSprConst::EManageTimeBefore, ""},
        {"MANAGE_TIME_AFTER", &TFrmSprConst::EManageTimeAfter, ""},
        {"table_font_size", &TFrmSprConst::fncb_table_font_size, kStyle},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // All of them are set to 7 again, since the previous round stored 0 in one. The 7 also
        // fits the hour field, which ends at 23.
        for (const char* shared : {"TIME_ALARM", "TIME_HOUR_START", "MANAGE_TIME_ALARM",
                                   "MANAGE_TIME_BEFORE", "MANAGE_TIME_AFTER"})
            setConst(shared, "7");
        SettingsStore::writeInt(kStyle, QStringLiteral("table_font_size"), 7);
        TFrmSprConst& d = open();
        QSpinBox* field = d.*c.field;
        // Stops here if the seed did not arrive, because the zeros expected below prove nothing
        // for a field that never held another value.
        ASSERT_EQ(field->value(), 7) << c.name;
        // Emptied and left: it shows what OK stores, not its old value.
        field->findChild<QLineEdit*>()->clear();
        // The event is sent straight to the field, so the test does not need the window system to
        // give it focus. sendEvent handles it before returning and does not take ownership, so a
        // local object will do.
        QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &left);
        EXPECT_EQ(field->text(), QStringLiteral("0")) << c.name;
        // Emptied and OK at once.
        field->findChild<QLineEdit*>()->clear();
        // click() does not move the focus, so the field gets no FocusOut this time and OK has to
        // deal with the empty editor itself.
        d.BtnOk->click();
        EXPECT_EQ(d.result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(field->value(), 0) << c.name;
        const QString stored =
            c.group.isEmpty() ? storedConst(name) : SettingsStore::readString(c.group, name, "-");
        EXPECT_EQ(stored, QStringLiteral("0")) << c.name;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(SettingsDialog, OkWritesEverySettingAndCancelNone) {
    // The names are split by where they live: this list and the next in the settings folder, the
    // third in SPR_CONSTS. A setting missing from these lists is covered by neither half of the
    // test.
    const QStringList consts{"ConvertExist", "ConvertPort", "ConvertSpeed", "IdKassa",
                             "ConverControls"};
    const QStringList style{"table_color_event", "table_color_odd", "table_color_select",
                            "table_font_name", "table_font_size"};
    const QStringList shared{
        "TIME_ALARM",        "TIME_STEP",        "TIME_HOUR_START",   "COLOR_ERROR",
        "COLOR_START",       "COLOR_CONTINUE",   "COLOR_SERVICE",     "COLOR_LATE",
        "COLOR_JUST_START",  "COLOR_END",        "MANAGE_TIME_ALARM", "MANAGE_TIME_BEFORE",
        "MANAGE_TIME_AFTER", "EXP_SHOW_COMMENT", "COLOR_OVERDUE",     "CASH_SYMA_LIMIT"};
    // (The dialog's own layout is stored whichever way it closes.)
    const auto nothingStored = [&](const char* what) {
        for (const QString& n : consts)
            EXPECT_FALSE(SettingsStore::contains(kConsts, n)) << what << " " << n.toStdString();
        for (const QString& n : style)
            EXPECT_FALSE(SettingsStore::contains(kStyle, n)) << what << " " << n.toStdString();
        for (const QString& n : shared)
            EXPECT_EQ(storedConst(n), QStringLiteral("<none>")) << what << " " << n.toStdString();
    };
    // Cancel after changes, and after "Сделать по умолчанию": nothing written.
    for (const char* what : {"changes", "defaults"}) {
        TFrmSprConst& d = open();
        d.chkConvertExist->setChecked(true);
        d.ETimeAlarm->setValue(30);
        tick(d, {3});
        if (QByteArray(what) == "defaults")
            d.BitBtn42->click();
        d.BtnCancel->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        nothingStored(what);
    }

    // Nothing has been stored up to this point, so the dialog opens on defaults alone, and the
    // values checked below are those defaults.
    TFrmSprConst& d = open();
    d.BtnOk->click();
    for (const QString& n : consts)
        EXPECT_TRUE(SettingsStore::contains(kConsts, n)) << n.toStdString();
    for (const QString& n : style)
        EXPECT_TRUE(SettingsStore::contains(kStyle, n)) << n.toStdString();
    for (const QString& n : shared)
        EXPECT_NE(storedConst(n), QStringLiteral("<none>")) << n.toStdString();
    // Unchanged: the defaults as LoadConsts gave them, a step of 30 among them.
    EXPECT_EQ(storedConst("TIME_STEP"), QStringLiteral("30"));
    EXPECT_EQ(storedConst("COLOR_ERROR"), QString::number(0xFF00FF));
    EXPECT_EQ(SettingsStore::readString(kConsts, "ConvertSpeed"), QStringLiteral("19200"));
    // The shared values wait for the next commit of the program's transaction.
    auto other = db->attachAgain();
    FbQuery seen(*other, QStringLiteral("select count(*) from SPR_CONSTS"));
    EXPECT_EQ(seen.scalar().toInt(), 0);
}

TEST_F(SettingsDialog, AValueWithoutAnItemOrBeyondAFieldsRangeShowsAndStays) {
    WriteConstsInt(QStringLiteral("ConvertSpeed"), 9600);
    // The desks in the table are 1 and 2, so the list has no item for 9.
    WriteConstsInt(QStringLiteral("IdKassa"), 9); // a desk deleted since
    setConst("TIME_STEP", "20");
    setConst("TIME_HOUR_START", "30"); // beyond the hour's range, typed elsewhere
    setConst("MANAGE_TIME_AFTER", "120");
    TFrmSprConst& d = open();
    EXPECT_EQ(d.CmbConvertSpeed->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(d.cmbTimeStep->currentText(), QStringLiteral("20 мин."));
    // The unknown id has to be named in the text. Falling back to the entry for no register would
    // make the next OK store 0 and lose the 9.
    EXPECT_TRUE(d.cmbKassa->currentText().contains(u'9'));
    // A spin box clamps to its range, so with the usual maximum of 23 the field would show 23 and
    // OK would store that. The loaded 30 has to stay in reach of the field.
    EXPECT_EQ(d.ETimeHourStart->value(), 30);
    // No field was edited, so each value below has to come back exactly as it was loaded.
    d.BtnOk->click();
    EXPECT_EQ(SettingsStore::readString(kConsts, "ConvertSpeed"), QStringLiteral("9600"));
    EXPECT_EQ(SettingsStore::readString(kConsts, "IdKassa"), QStringLiteral("9"));
    EXPECT_EQ(storedConst("TIME_STEP"), QStringLiteral("20"));
    EXPECT_EQ(storedConst("TIME_HOUR_START"), QStringLiteral("30"));
    EXPECT_EQ(storedConst("MANAGE_TIME_AFTER"), QStringLiteral("120"));
}

TEST_F(SettingsDialog, ResettingTheFormsDeletesEveryLayoutAtOnceWhateverTheResult) {
    SettingsStore::writeInt(QStringLiteral("Forms/tfrmmain"), QStringLiteral("left"), 10);
    SettingsStore::writeInt(kStyle, QStringLiteral("table_font_size"), 14);
    WriteConstsInt(QStringLiteral("IdKassa"), 2);
    TFrmSprConst& d = open();
    d.BitBtn1->click();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Сбросить настройки форм?")});
    EXPECT_FALSE(SettingsStore::contains(QStringLiteral("Forms/tfrmmain"), "left"));
    // The table style lies under Forms/ too, so it is deleted along with the window layouts.
    // IdKassa is kept in the Consts group and survives.
    EXPECT_FALSE(SettingsStore::contains(kStyle, "table_font_size"));
    // Cancel does not bring the layouts back: they went when the question was answered, not on OK.
    d.BtnCancel->click();
    EXPECT_FALSE(SettingsStore::contains(QStringLiteral("Forms/tfrmmain"), "left"));
    EXPECT_EQ(ReadConstsInt(QStringLiteral("IdKassa"), 0), 2); // the devices stay

    // Answered No: nothing goes.
    SettingsStore::writeInt(QStringLiteral("Forms/tfrmmain"), QStringLiteral("left"), 10);
    TFrmSprConst& again = open();
    // Replaced after open(), which has just installed the handler that says yes.
    again.Ask = [](const QString&) { return false; };
    again.BitBtn1->click();
    EXPECT_TRUE(SettingsStore::contains(QStringLiteral("Forms/tfrmmain"), "left"));
}

TEST_F(SettingsDialog, ASettingChangedOnAnotherWorkstationKeepsTheDialogOpenAndWritesNothing) {
    setConst("TIME_STEP", "30");
    // Without this commit the other connection would find no row to update and so would hold no
    // lock.
    db->conn().defaultTransaction().commit();
    auto other = db->attachAgain();
    FbQuery change(*other, QStringLiteral("update SPR_CONSTS set CONST_VALUE = '15' "
                                          "where CONST_NAME = 'TIME_STEP'"));
    change.exec(); // not committed: the row is locked

    // Loads TIME_STEP as 30, because the other connection's 15 is not committed and cannot be seen
    // from here.
    TFrmSprConst& d = open();
    d.ETimeAlarm->setValue(77); // written before TIME_STEP
    // TIME_ALARM goes through first, then the write of TIME_STEP meets the locked row and fails,
    // which leads to the message instead of a closed dialog.
    d.BtnOk->click();
    EXPECT_EQ(messages, QStringList{Dict::SettingsChangedElsewhere});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.ETimeAlarm->value(), 77);
    EXPECT_EQ(storedConst("TIME_ALARM"), QStringLiteral("<none>")); // taken back
    // The settings folder is untouched as well, so the failed OK has left neither store half
    // written.
    EXPECT_FALSE(SettingsStore::contains(kStyle, "table_color_event"));

    // Releases the lock and leaves the row at 30. The same dialog can then be confirmed again,
    // with the 77 still in its field.
    other->defaultTransaction().rollback();
    d.BtnOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(storedConst("TIME_ALARM"), QStringLiteral("77"));
}

// --- Through the main window -------------------------------------------------------------------

namespace {

class SettingsFromMainWindow : public SettingsDialog {
protected:
    // The base part comes first because the connection and the settings folder have to be ready.
    // The connection is then made known through SetMainBasa before the main window is built.
    void SetUp() override {
        SettingsDialog::SetUp();
        SetMainBasa(&db->conn());
        w = std::make_unique<TFrmMain>();
        w->ShowMessage = [this](const QString& t) { shown << t; };
        w->SetUserLaw(AllRights(true));
    }
    // Undoes SetUp in reverse: the window goes while the connection is still set, and the rollback
    // comes last.
    void TearDown() override {
        w.reset();
        SetMainBasa(nullptr);
        SettingsDialog::TearDown();
    }
    // Runs the action; `drive` gets the dialog once it is open (never called when it is not).
    void run(const std::function<void(TFrmSprConst&)>& drive) {
        bool opened = false;
        // Started before the action because trigger() does not return while the modal dialog is
        // open. The zero timeout fires inside the dialog's own event loop, where the callback can
        // find the dialog and work on it.
        QTimer look;
        look.setSingleShot(true);
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TFrmSprConst*>(top); d && d->isVisible()) {
                    opened = true;
                    drive(*d);
                    // Closes a dialog that drive left open; otherwise its event loop would go on
                    // and the test would hang in trigger().
                    if (d->isVisible())
                        d->reject();
                }
        });
        look.start(0);
        w->Action(QStringLiteral("AAdmProgProperty"))->trigger();
        // When no dialog opened, no event loop has run and the timer is still waiting. It fires
        // here, while the locals it refers to exist, finds no dialog and leaves opened false.
        QApplication::processEvents();
        dialogOpened = opened;
    }
    std::unique_ptr<TFrmMain> w;
    QStringList shown;
    bool dialogOpened = false;
};

} // namespace

TEST_F(SettingsFromMainWindow, OkPutsTheNewValuesInEffectAndAppliesTheTableStyle) {
    w->SetSettingsDialog([this] { return TFrmSprConst::Execute(&db->conn(), w.get()); });
    LoadConsts(&db->conn());
    // Makes sure that the 15 checked below comes from this dialog and was not in effect before.
    ASSERT_EQ(TIME_STEP, 30);
    GridStyle applied;
    QObject::connect(w.get(), &TFrmMain::StylesChanged, [&](const GridStyle& s) { applied = s; });
    run([](TFrmSprConst& d) {
        choose(d.cmbTimeStep, 15);
        d.ccb_contentodd->setColorValue(0xFF0000);
        d.BtnOk->click();
    });
    EXPECT_TRUE(dialogOpened);
    EXPECT_EQ(TIME_STEP, 15);
    // The 0xFF0000 chosen in the dialog arrives as blue, since red is the lowest byte of the
    // stored number.
    EXPECT_EQ(applied.odd, QColor(0, 0, 255));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
}

TEST_F(SettingsFromMainWindow, AFailingReadOfTheListsShowsTheMessageAndTheDialogStaysShut) {
    // With no tables, filling the lists fails at its first read, before the dialog can be shown.
    // The error is expected to name SPR_EQUIP.
    FbTestDb bare; // no tables
    w->SetSettingsDialog([&] { return TFrmSprConst::Execute(&bare.conn(), w.get()); });
    run([](TFrmSprConst&) {});
    EXPECT_FALSE(dialogOpened);
    // An assertion, because shown[0] below would be out of range if no message had come.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("SPR_EQUIP"), Qt::CaseInsensitive))
        << shown[0].toStdString();
}
