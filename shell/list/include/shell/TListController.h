#pragma once

#include "fb/FbDataset.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The behaviour every reference book and journal shares, without its window: one dataset with
// cached updates and its four statements, add / change / copy / delete through a modal card,
// a new key before the first post, and after every post and delete the changes applied, the row
// re-read and the transaction committed and kept open. A card whose changes the database refuses
// (a key another workstation took meanwhile, a row it holds) opens again with what was typed.
class TListController {
public:
    enum class CardMode { Add, Change, Copy };
    // What reached the database: a new row, a changed one, a deleted one.
    enum class Change { Insert, Modify, Delete };
    // One row's values by the dataset's (upper-case) field names.
    using Row = QHash<QString, FbValue>;

    struct Definition {
        QString table;    // for the new key
        QString keyField; // ID_...
        // Where the new key is the maximum plus one, when not the table itself: the database's
        // table of every key the rows have or stored rows name (KEYS_ZAL for the halls), so
        // that a new row never takes the key of a deleted one that documents still name.
        QString keyTable;
        QString selectSql, insertSql, modifySql, deleteSql, refreshSql;
        // A tree or a document narrows the new key: "where <field> = <value of this field>".
        QString keyScopeField;
        // Document keys come from a generator instead of max + 1.
        QString keyGenerator;
        // The right a user needs to add, change, copy and delete rows (-1: every user may), and
        // what a user without it is told.
        int editRight = -1;
        QString noEditRightText;
    };

    // What the list needs of its surroundings; the window supplies message boxes and cards,
    // tests supply scripted answers.
    struct Ui {
        // Shows the card modally; true for OK.
        std::function<bool(CardMode)> showCard;
        // A Yes/No question; true for Yes.
        std::function<bool(const QString& question)> ask;
        std::function<void(const QString& message)> showError;
    };

    TListController(FbConnection& conn, Definition def, Ui ui);

    FbDataset& dataset() { return *m_ds; }
    const Definition& definition() const { return m_def; }

    // The logged-in user's rights by id (the window gives its session's). Every edit checks the
    // list's edit right here, whatever state the window's actions are in; unset, a list with an
    // edit right refuses every edit.
    std::function<bool(int right)> userHasRight;
    // True when the user may edit the list's rows; otherwise he is told so and nothing starts.
    bool mayEdit() { return mayChange(m_def.editRight); }

    // Defaults of a new row, set after the insert (and after the copied values).
    std::function<void(FbDataset&)> onNewRecord;
    // Values a copy must not keep (a card number, a password), set after the copied values.
    std::function<void(FbDataset&)> onCopyRecord;
    // The list's own checks before a delete; false refuses (the check shows its own message).
    std::function<bool(FbDataset&)> canDelete;
    // The question before a delete, when the list words it itself (default: the dictionary's
    // "Удалить?").
    std::function<QString(FbDataset&)> deleteQuestion;
    // Runs after a successful post of the card (for example to reload the user's own rights).
    std::function<void(FbDataset&, CardMode)> afterCardPosted;
    // Before a post; throw FbError to refuse (the card stays open).
    std::function<void(FbDataset&)> beforePost;
    // After the change was applied and before the commit, in one unit with it: what the hook
    // writes (a user action row) becomes permanent with the change, and a change that fails
    // leaves nothing of it; a hook that throws undoes the change too. It gets the row as
    // written (the new key and re-read values of an insert or change; a deleted row as it was).
    std::function<void(Change, const Row&)> afterApply;
    // What the list says when the database refuses a change (a reference row still named, say):
    // its own text, or empty for the error's. Lock conflicts (a row another workstation holds)
    // say so in the program's words, keep the card open with what was typed, and are logged
    // with the engine's text.
    std::function<QString(Change, const Row&, const FbError&)> refusalText;

    void open();
    void refresh(); // "Обновить": close and reopen, staying on the same key
    bool hasCurrentRow() const;

    // Each returns true when the list changed. Without the list's edit right each is refused
    // (said) before anything is shown or written.
    bool add();
    bool change();
    bool copy();
    bool remove();
    // Changes fields of the current row without a card (a row moved to another parent by drag
    // and drop): posted, applied and committed like a card's change. It needs the list's edit
    // right unless another right is named (-1: a right the caller has checked itself).
    bool changeFields(const Row& values, std::optional<int> right = std::nullopt);
    // The current row's values.
    Row currentValues() const;

    // The next key for a new row: max + 1 of the key column (within the scope) in the key table,
    // or the generator's next value (fb/FbKeys.h); a key beyond 32 bits is an error.
    FbValue newKey();

private:
    // True when the user holds the right (or none is needed); otherwise says so.
    bool mayChange(int right);
    bool runCard(CardMode mode, const FbValue& returnKey);
    // Shows the card until it is cancelled or its row posts; true when posted.
    bool showCardAndPost(CardMode mode);
    // Puts the row of a card whose changes failed back into the card's state with what was
    // typed: a new row again (its key drawn anew), or the changed row again by its key.
    bool enterAgain(CardMode mode, const Row& typed, const FbValue& changedKey);
    bool commitOrUndo(Change change, const Row& deleted = {});
    // Shows (and for a lock conflict logs) what the database refused.
    void showRefusal(const FbError& e, const QString& text = {});
    // Re-reads the current row before it is changed; false (said, list re-read) when it is gone.
    bool refreshCurrent();

    FbConnection& m_conn;
    Definition m_def;
    Ui m_ui;
    std::unique_ptr<FbDataset> m_ds;
};

// The statements of a list over one table: the columns inserted and changed, a row changed and
// deleted by the old values of its key columns and re-read by their new values. The new key is
// drawn for the last key column (max + 1; set keyScopeField for the others).
TListController::Definition TableListDefinition(const QString& table, const QStringList& keyColumns,
                                                const QStringList& columns,
                                                const QString& selectSql);
