/*
 * Tests the users list, the user card and the two password dialogs on a real Firebird base. Each
 * case starts from one stored user who is logged in and holds every right. The list's actions are
 * triggered as a person would, but the card is handed to a function supplied by the case, which
 * fills it in and says whether to press OK or Cancel. Results are then read from the table itself,
 * past the list's dataset. Dialogs are shown without their modal loop, and the one modal box that
 * appears is closed by a timer.
 */
#include "FbSuiteDb.h"
#include "fb/FbQuery.h"
#include "shell/UEnterPass.h"
#include "shell/USprSotr.h"
#include "shell/UTQPassword.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

namespace {

// The users list with its card filled in by the test instead of a person.
class ScriptedSprSotr : public TFrmSprSotr {
public:
    using TFrmSprSotr::TFrmSprSotr;
    // Called with the card already shown; true presses OK, false cancels. If it is not set, the
    // card is cancelled.
    std::function<bool(TFrmESprSotr&)> fill;

protected:
    // Uses show in place of exec, so the card builds its tree but no event loop waits. The result
    // is read afterwards, not taken from fill: an OK that validate refuses leaves it other than
    // Accepted, and ShowCard reports that nothing was confirmed.
    int execCard(TFrmESprSotr& card) override {
        card.show();
        bool ok = fill && fill(card);
        if (ok)
            card.accept();
        else
            card.reject();
        return card.result();
    }
};

class UsersTest : public FbSuiteDb {
protected:
    void SetUp() override {
        // Every case starts with one user and no key used before.
        for (const char* table : {"SPR_SOTR", "KEYS_SOTR"})
            FbQuery(db->conn(), QStringLiteral("delete from %1").arg(QLatin1String(table))).exec();
        // A null LAW grants every right, so this user may edit users. The first user a case adds
        // gets key 2, which the cases count on.
        FbQuery(db->conn(), QStringLiteral("insert into SPR_SOTR (ID_SOTR, NAME, PASS, LAW, "
                                           "USER_LEVEL, ID_CARD, DOLJ, FULL_NAME) values (1, "
                                           "'Админ', '', null, 5, 7, 'Директор', 'Админ А.')"))
            .exec();
        // Committed so that a second attachment, as one case opens, sees the user too.
        db->conn().defaultTransaction().commitRetaining();
        // The order matters: the id picks whose rights GetUserLaw loads, and the list takes its
        // permissions from the loaded session.
        session.id_user = 1;
        GetUserLaw(db->conn(), session);
        list = std::make_unique<ScriptedSprSotr>(db->conn(), session);
        list->show();
    }
    // Reads one column past the list and its dataset. The column name is put into the text,
    // because a parameter can only stand for a value. A null and an empty string both compare
    // equal to QString().
    QString stored(const QString& column, int id) {
        FbQuery q(db->conn(),
                  QStringLiteral("select %1 from SPR_SOTR where ID_SOTR = :ID").arg(column));
        q.setParam("ID", id);
        return q.scalar().toString();
    }
    TUserSession session;
    std::unique_ptr<ScriptedSprSotr> list;
};

} // namespace

TEST_F(UsersTest, CardWritesHundredRightsAndAHashedPassword) {
    list->fill = [](TFrmESprSotr& card) {
        // The first line edit of the card is the name; the other cases reach it in the same way.
        card.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("Кассир"));
        card.BitBtn4Click(); // "Убрать все"
        card.passwordEdit()->setText(QStringLiteral("секрет"));
        return true;
    };
    // The whole path runs inside this call: new record, card, fill, validation and save. The row
    // can be read on the next line.
    list->AAdd->trigger();
    const QString law = stored(QStringLiteral("LAW"), 2);
    ASSERT_EQ(law.size(), 100);
    // The tree shows 39 rights, all cleared by the button. The other 61 positions have no box and
    // stay granted, which makes up the 100.
    EXPECT_EQ(law.count(u'0'), 39);
    EXPECT_EQ(law.mid(39), QString(61, u'1'));
    // The stored value is a hash, so it is checked with PasswordMatches and not compared with the
    // typed text.
    EXPECT_TRUE(PasswordMatches(QStringLiteral("секрет"), stored(QStringLiteral("PASS"), 2)));
    EXPECT_EQ(stored(QStringLiteral("USER_LEVEL"), 2), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("NAME"), 2), QStringLiteral("Кассир"));
}

TEST_F(UsersTest, CopyKeepsRightsAndDropsCardAndPassword) {
    // Four digits cover rights 0 to 3 only, so the case also shows how a text shorter than the
    // full array is read.
    FbQuery(db->conn(),
            QStringLiteral("update SPR_SOTR set LAW = '0101', PASS = 'x' where ID_SOTR = 1"))
        .exec();
    db->conn().defaultTransaction().commitRetaining();
    // The update bypassed the list, whose dataset would otherwise still copy the old rights and
    // password.
    list->controller().refresh();
    list->fill = [](TFrmESprSotr& card) {
        EXPECT_FALSE(card.lawFromTree()[0]);
        EXPECT_TRUE(card.lawFromTree()[1]);
        EXPECT_TRUE(card.lawFromTree()[38]); // beyond the text: granted
        // The copy opens with the copied name, which it must not keep.
        QLineEdit* name = card.findChildren<QLineEdit*>()[0];
        EXPECT_EQ(name->text(), QStringLiteral("Админ"));
        name->setText(QStringLiteral("Админ 2"));
        return true;
    };
    list->ACopy->trigger();
    EXPECT_EQ(stored(QStringLiteral("NAME"), 2), QStringLiteral("Админ 2"));
    EXPECT_EQ(stored(QStringLiteral("FULL_NAME"), 2), QStringLiteral("Админ А."));
    EXPECT_EQ(stored(QStringLiteral("USER_LEVEL"), 2), QStringLiteral("5"));
    EXPECT_EQ(stored(QStringLiteral("DOLJ"), 2), QStringLiteral("Директор"));
    EXPECT_EQ(stored(QStringLiteral("ID_CARD"), 2), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("PASS"), 2), QString());
    // Saving writes the text out at full length, so only the first four positions are compared
    // with the source.
    EXPECT_EQ(stored(QStringLiteral("LAW"), 2).left(4), QStringLiteral("0101"));
    // Clearing the password of the copy must not touch the record it was copied from.
    EXPECT_EQ(stored(QStringLiteral("PASS"), 1), QStringLiteral("x"));
}

TEST_F(UsersTest, OwnRightsTakeEffectAtOnceAndWithoutEditRightNothingChanges) {
    // Somebody else can still edit the users once the admin gave up his right.
    FbQuery(db->conn(), QStringLiteral("insert into SPR_SOTR (ID_SOTR, NAME, LAW) values (2, "
                                       "'Заместитель', null)"))
        .exec();
    db->conn().defaultTransaction().commitRetaining();
    list->controller().refresh();
    int refreshed = 0;
    list->onOwnRightsChanged = [&] { ++refreshed; };
    list->fill = [](TFrmESprSotr& card) {
        // Clears the right to edit users along with the rest. The card accepts this only because
        // the second user, with a null LAW, still holds it.
        card.BitBtn4Click();
        return true;
    };
    EXPECT_TRUE(list->AMod->isEnabled());
    list->AMod->trigger();
    // Exactly one call for one save of his own card.
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(session.User_Law[Law::UsersEdit]);
    EXPECT_FALSE(list->AAdd->isEnabled()); // the open list follows at once
    // A repeated call gives the same picture, since it depends only on the session's rights.
    list->SetUserLaw();
    EXPECT_FALSE(list->AAdd->isEnabled());
    EXPECT_FALSE(list->ADel->isEnabled());
    EXPECT_FALSE(list->AMod->isEnabled());
    EXPECT_FALSE(list->ACopy->isEnabled());
}

TEST_F(UsersTest, TheCardRefusesANamelessOrTakenNameAndTheUsersListStaysReachable) {
    QStringList messages;
    list->message = [&messages](const QString& m) { messages << m; };
    // Makes one attempt that must be refused: edits the card, presses OK, checks that the card is
    // still open, then cancels. The list of messages is compared as a whole, so a second message
    // fails the case as much as a missing one.
    auto stays = [&](const char* what, std::function<void(TFrmESprSotr&)> edit, QAction* action,
                     const QString& text) {
        messages.clear();
        // Stays false if the action is disabled and fill never runs, so an attempt that did not
        // happen cannot pass for a refusal.
        bool refused = false;
        list->fill = [&](TFrmESprSotr& card) {
            // Each action creates a new card, so its message is replaced here every time; the
            // default would open a modal box and block the test.
            card.message = [&messages](const QString& m) { messages << m; };
            edit(card);
            card.accept();
            refused = card.isVisible() && card.result() != QDialog::Accepted;
            return false; // then cancelled, as the user would
        };
        action->trigger();
        EXPECT_TRUE(refused) << what;
        EXPECT_EQ(messages, QStringList{text}) << what;
    };
    // The returned function keeps only the pointer, which is fine for the string literals passed
    // to it.
    auto typeName = [](const char* name) {
        return [name](TFrmESprSotr& card) {
            card.findChildren<QLineEdit*>()[0]->setText(QString::fromUtf8(name));
        };
    };
    // The text has a place for the name, filled with the trimmed name just as validate does. "
    // админ " is thus reported as "админ", and it clashes with the stored "Админ" although the
    // case of the letters differs.
    const QString taken = QString::fromUtf8(UserListTexts::kNameTaken);
    // "Добавить" then OK with nothing typed: no user is stored.
    stays(
        "add", [](TFrmESprSotr&) {}, list->AAdd, TFrmESprSotr::kEmptyName);
    // A name of blanks is no name either.
    stays("blank name", typeName("   "), list->AMod, TFrmESprSotr::kEmptyName);
    // Two users of one name could not be told apart in the login list: not when added, however
    // it is written, nor when copied with the copied name.
    stays("another's name", typeName(" админ "), list->AAdd, taken.arg("админ"));
    stays(
        "copy", [](TFrmESprSotr&) {}, list->ACopy, taken.arg("Админ"));
    // The only user who may edit the users keeps that right.
    stays(
        "last editor", [](TFrmESprSotr& card) { card.BitBtn4Click(); }, list->AMod,
        TFrmESprSotr::kLastEditorRight);
    // After five refusals the table is as it was: one user, with his LAW still null.
    EXPECT_EQ(list->dataset().rowCount(), 1);
    EXPECT_EQ(stored(QStringLiteral("LAW"), 1), QString());

    // Nor is he deleted: he is the user working in the program.
    messages.clear();
    list->ADel->trigger();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(TFrmSprSotr::kOwnDelete)});
    EXPECT_EQ(stored(QStringLiteral("NAME"), 1), QStringLiteral("Админ"));

    // A copy is a second editor: now either may go or give the right up.
    list->fill = [](TFrmESprSotr& card) {
        card.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("Админ 2"));
        return true;
    };
    list->ACopy->trigger();
    EXPECT_EQ(stored(QStringLiteral("NAME"), 2), QStringLiteral("Админ 2"));
    EXPECT_FALSE(IsLastUsersEditor(db->conn(), 1));
    // The second digit is right 1, the right to edit users, so user 2 loses it and user 1 is the
    // only holder again.
    FbQuery(db->conn(), QStringLiteral("update SPR_SOTR set LAW = '10' where ID_SOTR = 2")).exec();
    EXPECT_TRUE(IsLastUsersEditor(db->conn(), 1));
    EXPECT_FALSE(IsLastUsersEditor(db->conn(), 2));
    // Working as the second user, the first is still not deleted: he is the last editor.
    session.id_user = 2;
    // Delete works on the current row, so the cursor is put on user 1 first. The list shares the
    // session object, so the new id_user set above already applies.
    ASSERT_TRUE(list->dataset().locate("ID_SOTR", 1));
    messages.clear();
    list->ADel->trigger();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(TFrmSprSotr::kLastEditorDelete)});
    EXPECT_EQ(stored(QStringLiteral("NAME"), 1), QStringLiteral("Админ"));
}

TEST_F(UsersTest, EveryRightShowsWholeInTheCardsTree) {
    // A desktop's font, larger than the offscreen default.
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSize(13);
    // Set before the card is created, so that its tree is measured with the larger font. It is
    // restored at the end, because the font belongs to the whole application and would affect
    // later cases.
    QApplication::setFont(larger);
    list->fill = [](TFrmESprSotr& card) {
        // Lets the layout settle; the item rectangles and the viewport width are not final before
        // that.
        QApplication::processEvents();
        QTreeWidget* tree = card.tree();
        const QFontMetrics fm(tree->font());
        // Before the text: the check box and the margins around it.
        const int box = tree->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                        4 * tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
        // Goes over every item, including those scrolled out of view, since the longest caption
        // may be among them.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QRect r = tree->visualItemRect(*it);
            const int text = fm.horizontalAdvance((*it)->text(0));
            // An item starting at 40 with 28 pixels of box and a caption of 200 needs a viewport
            // of at least 268.
            EXPECT_LE(r.left() + box + text, tree->viewport()->width())
                << (*it)->text(0).toStdString();
        }
        return false;
    };
    list->AMod->trigger();
    QApplication::setFont(before);
}

TEST_F(UsersTest, TheRightsTreesCheckStatesAreReadAndSetThroughTheAccessibilityInterface) {
    list->fill = [](TFrmESprSotr& card) {
        QApplication::processEvents();
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(card.tree());
        EXPECT_NE(tree, nullptr);
        // An ASSERT cannot be used here because it returns without a value and this lambda returns
        // bool; the check is therefore repeated with a plain return.
        if (!tree)
            return false;
        // The cell of one right, found by its name.
        QAccessibleInterface* cell = nullptr;
        // Searches depth first. The test of cell in the loop condition stops the outer levels too
        // once the right is found.
        std::function<void(QAccessibleInterface*)> find = [&](QAccessibleInterface* node) {
            for (int i = 0; i < node->childCount() && !cell; ++i) {
                QAccessibleInterface* c = node->child(i);
                if (!c)
                    continue;
                if (c->text(QAccessible::Name) == QStringLiteral("Пользователи. Редактирование"))
                    cell = c;
                else
                    find(c);
            }
        };
        find(tree);
        EXPECT_NE(cell, nullptr);
        if (!cell)
            return false;
        EXPECT_TRUE(cell->state().checkable);
        // Ticked at the start because the user's LAW is null.
        EXPECT_TRUE(cell->state().checked);
        QAccessibleActionInterface* act = cell->actionInterface();
        EXPECT_NE(act, nullptr);
        if (!act)
            return false;
        EXPECT_TRUE(act->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // Selects the cell without making it current, which is the case the card's selection
        // handler turns into a change of the tick.
        act->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_FALSE(card.lawFromTree()[Law::UsersEdit]);
        EXPECT_FALSE(cell->state().checked);
        // Cancels the card, so the right taken away here is never saved.
        return false;
    };
    list->AMod->trigger();
}

TEST_F(UsersTest, LoginDialogChecksThePasswordBeforeClosing) {
    FbQuery(db->conn(), QStringLiteral("update SPR_SOTR set PASS = '' where ID_SOTR = 1")).exec();
    TEnterPassModel model(db->conn(), QStringLiteral("Админ"));
    TFrmEnterPass dlg(model);
    dlg.show();
    dlg.EPass->setText(QStringLiteral("wrong"));
    // Calling accept directly stands for pressing OK and needs no modal loop.
    dlg.accept();
    EXPECT_TRUE(dlg.LPasswordError->isVisible());
    EXPECT_EQ(dlg.LPasswordError->text(), QStringLiteral("Неправильно введен пароль"));
    // Still 0, so the dialog was not closed by the wrong password.
    EXPECT_EQ(dlg.result(), 0);
    // An empty password matches the empty one stored for this user.
    dlg.EPass->setText(QString());
    dlg.accept();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.chosenUserId(), 1);
}

TEST_F(UsersTest, TheWrongPasswordLineTakesItsOwnRoomAndTheTypedTextIsSelected) {
    TEnterPassModel model(db->conn(), QStringLiteral("Админ"));
    TFrmEnterPass dlg(model);
    dlg.show();
    // The heights are taken only after the first layout has run, or the comparison below would
    // start from provisional sizes.
    QApplication::processEvents();
    const int listHeight = dlg.CmbUser->height();
    const int passHeight = dlg.EPass->height();
    const int dialogHeight = dlg.height();
    dlg.EPass->setText(QStringLiteral("wrong"));
    dlg.accept();
    QApplication::processEvents();
    ASSERT_TRUE(dlg.LPasswordError->isVisible());
    // The two fields keep their height while the dialog grows, so the new line's room was added
    // and not taken from them.
    EXPECT_EQ(dlg.CmbUser->height(), listHeight);
    EXPECT_EQ(dlg.EPass->height(), passHeight);
    EXPECT_GE(dlg.LPasswordError->height(), dlg.LPasswordError->sizeHint().height());
    EXPECT_GT(dlg.height(), dialogHeight);
    EXPECT_EQ(dlg.EPass->selectedText(), QStringLiteral("wrong"));
}

TEST_F(UsersTest, APasswordChangeTheDatabaseRefusesIsShownAndKeepsTheOldPassword) {
    // Another workstation holds the user's row.
    auto other = db->attachAgain();
    // Left uncommitted on purpose: the open transaction holds the row until the rollback below.
    FbQuery(*other, QStringLiteral("update SPR_SOTR set DOLJ = 'Кассир' where ID_SOTR = 1")).exec();
    TEnterPassModel model(db->conn(), QStringLiteral("Админ"));
    TFrmReplacePass dlg(model, 1, QStringLiteral("Админ"));
    QStringList errors;
    dlg.error = [&errors](const QString& text) { errors << text; };
    dlg.show();
    dlg.EPass_New1->setText(QStringLiteral("новый"));
    dlg.EPass_New2->setText(QStringLiteral("новый"));
    // The old password field stays empty, which is right for this user, so the only obstacle left
    // is the locked row.
    dlg.accept();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_NE(dlg.result(), int(QDialog::Accepted));
    EXPECT_TRUE(dlg.isVisible());
    // Ends the other transaction and releases the row.
    other->defaultTransaction().rollback();
    db->conn().defaultTransaction().commitRetaining();
    EXPECT_EQ(stored(QStringLiteral("PASS"), 1), QString());

    // Once the row is free the same dialog changes it.
    dlg.accept();
    // The dialog kept the typed passwords after the failure, so the second attempt needs no new
    // input.
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("новый"), stored(QStringLiteral("PASS"), 1)));
}

TEST_F(UsersTest, ListKeepsItsColumnLayoutByFieldName) {
    // Switched off in both windows, since a stretched last column takes its width from the window
    // and not from what was stored.
    list->grid()->horizontalHeader()->setStretchLastSection(false);
    list->grid()->horizontalHeader()->resizeSection(1, 333);
    // Moves the column at visual position 2 to the front. Its logical index stays 2, and that is
    // what the check on the second window asks for.
    list->grid()->horizontalHeader()->moveSection(2, 0);
    list->close();
    // The first window is gone before the second is built, so the layout can only come from what
    // was saved.
    list.reset();
    ScriptedSprSotr again(db->conn(), session);
    again.grid()->horizontalHeader()->setStretchLastSection(false);
    again.show();
    EXPECT_EQ(again.grid()->horizontalHeader()->sectionSize(1), 333);
    EXPECT_EQ(again.grid()->horizontalHeader()->visualIndex(2), 0);
}

TEST_F(UsersTest, RowsThatCannotBeReadAnewStayUnderAMarkSayingSo) {
    EXPECT_FALSE(list->staleMark()->isVisibleTo(list.get()));
    const QString select = list->dataset().selectSql();
    // A query on a table that does not exist makes the next reading of the rows fail.
    list->dataset().setSelectSql(QStringLiteral("select * from NO_SUCH_TABLE"));
    QString box;
    // Queued before FormShow, because the error box blocks inside that call. The text is taken
    // only from a message box, so box stays empty if none appears.
    QTimer::singleShot(0, [&box] {
        if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box = m->text();
            m->close();
        }
    });
    list->FormShow(); // the list is read anew, as when its window is shown
    EXPECT_FALSE(box.isEmpty());
    // The row read earlier is kept although the new reading failed.
    EXPECT_EQ(list->dataset().rowCount(), 1);
    EXPECT_TRUE(list->staleMark()->isVisibleTo(list.get()));
    EXPECT_EQ(list->staleMark()->text(), QString::fromUtf8(TListForm::kRowsNotCurrent));
    list->dataset().setSelectSql(select);
    // With the proper query back, one successful reading is enough to take the mark away.
    list->FormShow();
    EXPECT_FALSE(list->staleMark()->isVisibleTo(list.get()));
}

// A user is deleted without asking whether documents name him; his key is never a later user's,
// so his cash documents and shifts never pass to someone else.
TEST_F(UsersTest, ADeletedUsersKeyIsNeverANewUsersKey) {
    list->fill = [](TFrmESprSotr& card) {
        card.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("Кассир"));
        return true;
    };
    list->AAdd->trigger();
    ASSERT_EQ(stored(QStringLiteral("NAME"), 2), QStringLiteral("Кассир"));
    // His cash document, and his delete (on another workstation, say).
    for (const char* sql : {"insert into DOC_KASSA (DOCDATE, VID, SYMA, ID_SOTR) values "
                            "(current_date, 1, 10, 2)",
                            "delete from SPR_SOTR where ID_SOTR = 2"})
        FbQuery(db->conn(), QString::fromUtf8(sql)).exec();
    // Both statements went past the list, so it is refreshed before the next user is added.
    db->conn().defaultTransaction().commitRetaining();
    list->controller().refresh();

    list->fill = [](TFrmESprSotr& card) {
        card.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("Новый кассир"));
        return true;
    };
    list->AAdd->trigger();
    // A key taken as the highest one present plus 1 would be 2 again, because only user 1 is left;
    // the new user must get 3.
    EXPECT_EQ(stored(QStringLiteral("NAME"), 3), QStringLiteral("Новый кассир"));
    FbQuery q(db->conn(), QStringLiteral("select ID_SOTR from DOC_KASSA"));
    // The document still names key 2, which now belongs to nobody, and so does not pass to the new
    // user.
    EXPECT_EQ(q.scalar().toInt(), 2);
}
