/*
 * Tests the cash desk list window against a test database, with the card and the questions
 * answered by the test instead of a user. An action triggered on the list reaches the overridden
 * ShowCard, which runs the test's fill, and the outcome is read from the database, the grid or the
 * window's messages. The report test adds emulated fiscal registers and reads what they printed
 * from tape files. The database is shared by the suite and not cleared between tests, while each
 * test gets its own session and list.
 */
#include "FbTestDb.h"
#include "devices/SharedKKM.h"
#include "fb/FbQuery.h"
#include "fiscalemu/FiscalEmulators.h"
#include "operations/ui/USprKassa.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The list with its card and questions answered by the test.
class ScriptedKassa : public TFrmSprKassa {
public:
    using TFrmSprKassa::TFrmSprKassa;
    std::function<bool(TFrmEKassa&)> fill;

protected:
    // The fill works on a card that is already shown, and its answer decides between accept() and
    // reject(); without a fill the card is rejected. The value returned is the dialog's own
    // result, so the list sees what a real closing would give it.
    bool ShowCard(TListController::CardMode) override {
        TFrmEKassa card(dataset(), this);
        card.show();
        bool ok = fill && fill(card);
        ok ? card.accept() : card.reject();
        return card.result() == QDialog::Accepted;
    }
};

class KassaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = new FbTestDb();
        db->loadStructure();
    }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override {
        session.User_Law = AllRights(true);
        list = std::make_unique<ScriptedKassa>(db->conn(), session);
        list->show();
    }
    static FbTestDb* db;
    // Declared before the list, so it is destroyed after it: the list works with this session, and
    // a change to User_Law reaches the window through SetUserLaw().
    TUserSession session;
    std::unique_ptr<ScriptedKassa> list;
};
FbTestDb* KassaTest::db = nullptr;

} // namespace

TEST_F(KassaTest, NewDeskIsNoRegisterUnlessTheCardSaysSoAndDeleteNamesIt) {
    list->fill = [](TFrmEKassa& card) {
        card.EName->setText(QStringLiteral("Бар"));
        EXPECT_EQ(card.CmbKkm->currentData().toInt(), 0);
        return true;
    };
    list->AAdd->trigger();
    FbQuery q(db->conn(), QStringLiteral("select IS_KKM from SPR_KASSA where NAME = 'Бар'"));
    EXPECT_EQ(q.scalar().toInt(), 0);
    // Only the text of the question is built here; nothing is deleted, and the desk is still there
    // for the change below.
    EXPECT_EQ(list->controller().deleteQuestion(list->dataset()),
              QStringLiteral("Удалить кассу Бар"));
    list->fill = [](TFrmEKassa& card) {
        card.CmbKkm->setCurrentIndex(card.CmbKkm->findData(100));
        return true;
    };
    list->AMod->trigger();
    EXPECT_EQ(q.scalar().toInt(), 100);
    EXPECT_EQ(list->grid()->model()->index(list->dataset().currentRow(), 3).data().toString(),
              QStringLiteral("АТОЛ. Наличные"));
}

TEST_F(KassaTest, RightsEnableEditingAndEachReport) {
    // With one right left, X disabled and Z enabled show that the two reports have separate
    // rights.
    session.User_Law = AllRights(false);
    session.User_Law[Law::KassaReportZ] = true;
    list->SetUserLaw();
    EXPECT_FALSE(list->AAdd->isEnabled());
    EXPECT_FALSE(list->AMod->isEnabled());
    EXPECT_FALSE(list->ADel->isEnabled());
    EXPECT_FALSE(list->AXReport->isEnabled());
    EXPECT_TRUE(list->AZReport->isEnabled());
    EXPECT_TRUE(list->grid()->isColumnHidden(2)); // the desk's amount
}

TEST_F(KassaTest, ReportsGoToThisWorkstationsRegisterOnly) {
    QTemporaryDir tapes;
    QHash<QString, QString> settings{{automation::ObjectFactory::emulatorsKey(), "1"}};
    auto reader = [&settings](const QString& k) { return settings.value(k); };
    automation::ObjectFactory factory;
    factory.setSettingsReader(reader);
    fiscalemu::registerFiscalEmulators(factory, tapes.path());
    FiscalRegisterLayer& kkm = SharedKKM();
    kkm.setObjectFactory(&factory);
    kkm.setSettingsReader(reader);
    kkm.setSleeper([](int) {});
    QStringList log;
    kkm.setLogSink([&](QChar, const QString& t) { log << t; });

    QStringList said;
    list->message = [&said](const QString& text) { said << text; };
    QStringList asked;
    bool yes = false;
    // yes is captured by reference, so the same handler answers No first and Yes once the flag is
    // changed below.
    list->ask = [&](const QString& question) {
        asked << question;
        return yes;
    };

    // No register on this workstation: nothing is printed, and the window says why.
    kkm.setWorkstationDesk(0);
    KKMOpenKassa(QStringLiteral("Кассир"), db->conn());
    list->AXReport->trigger();
    list->AZReport->trigger();
    EXPECT_EQ(QDir(tapes.path()).entryList(QDir::Files).size(), 0);
    EXPECT_EQ(said, QStringList(2, QString::fromUtf8(TFrmSprKassa::kNoRegister)));
    EXPECT_TRUE(asked.isEmpty()); // nothing to confirm without a register
    said.clear();

    FbQuery(db->conn(), QStringLiteral("insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values "
                                       "(50, 'Касса ресепшн', 100)"))
        .exec();
    FbQuery(db->conn(), QStringLiteral("insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values "
                                       "(51, 'Касса бара', 101)"))
        .exec();
    db->conn().defaultTransaction().commitRetaining();
    kkm.setWorkstationDesk(50);
    // Opened again, since the first opening ran with desk 0, before desk 50 was stored and chosen.
    KKMOpenKassa(QStringLiteral("Кассир"), db->conn());
    // The bar's desk current in the list: the report still runs on the workstation's register,
    // and the message says which.
    list->controller().refresh();
    ASSERT_TRUE(list->dataset().locate("ID_KASSA", 51));
    QFile tape(fiscalemu::tapeFileName(tapes.path(), QStringLiteral("AddIn.FprnM45")));
    const auto printed = [&tape] {
        // Closing and opening again reads the tape from its start on each call, including what was
        // printed since the last one. The text is cumulative: after the refused Z report it still
        // holds the X report and must not hold (Z).
        tape.close();
        EXPECT_TRUE(tape.open(QIODevice::ReadOnly));
        return QString::fromUtf8(tape.readAll());
    };
    list->AXReport->trigger();
    EXPECT_TRUE(printed().contains(QStringLiteral("(X)")));
    // Said only once the register's sequence ran to its end.
    EXPECT_EQ(said, QStringList{QStringLiteral("X отчет снят: Касса ресепшн")});
    said.clear();

    // The Z report closes the register's shift: asked first, naming the desk; No prints nothing.
    list->AZReport->trigger();
    // One entry in the list also proves that the X report before it asked nothing.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Снять Z отчет?\nКасса: Касса ресепшн")});
    EXPECT_FALSE(printed().contains(QStringLiteral("(Z)")));
    EXPECT_TRUE(said.isEmpty());
    yes = true;
    list->AZReport->trigger();
    EXPECT_TRUE(printed().contains(QStringLiteral("СМЕНА ЗАКРЫТА")));
    EXPECT_EQ(said, QStringList{QStringLiteral("Z отчет снят: Касса ресепшн")});
    KKMCloseKassa();
    // The layer is shared and points to a factory that is local to this test, so the pointer is
    // taken back before the factory is destroyed.
    kkm.setObjectFactory(nullptr);
    kkm.reset();
}
