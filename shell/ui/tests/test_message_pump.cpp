// The program's pump of its message queue: a controller's new events, announced through a window
// of the interface thread by libtelvex.so, arrive while a modal dialog runs its own loop.
#include "shell/MessagePump.h"

#include "InProcessPort.h"
#include "LineEmulator.h"
#include "telvex.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

namespace {

struct Seen {
    QDialog* dialog = nullptr;
    int newEvents = 0;
    static void proc(int32_t kind, const void* data, void* user) {
        auto* s = static_cast<Seen*>(user);
        if (kind != 1)
            return;
        s->newEvents += static_cast<const TX_CtrNewEvents*>(data)->newCount;
        s->dialog->accept();
    }
};

} // namespace

TEST(MessagePump, NotificationsReachTheInterfaceThreadUnderAModalDialog) {
    MessagePump pump;
    ASSERT_EQ(TX_Initialize(0), 0);
    auto line = std::make_shared<emu::LineEmulator>();
    emu::EmuController c;
    c.address = 1;
    line->addController(c);
    TX_CvtWaitSettings wait{200, 3, nullptr, 0, 100};
    TX_CvtOpenParams p{};
    p.portType = 1;
    p.portHandle = emu::InProcessPort::create(line);
    p.cvtType = 1;
    p.waitSettings = &wait;
    TX_HANDLE cvt = nullptr, ctr = nullptr;
    ASSERT_EQ(TX_Cvt_Open(&cvt, &p, nullptr), 0);
    ASSERT_EQ(TX_Ctr_Open(&ctr, cvt, 1, 0, nullptr), 0);

    QDialog dialog;
    Seen seen{&dialog};
    TX_CtrNotifySettings s{0x4000 | 0x1, Seen::proc, &seen, 0, 20, 0};
    ASSERT_EQ(TX_Ctr_FindNotification(ctr, &s), 0);
    QTimer::singleShot(50, [&] { line->movePointers(1, 2); });
    QTimer::singleShot(5000, &dialog, &QDialog::reject); // nothing came
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(seen.newEvents, 2);

    EXPECT_EQ(TX_CloseHandle(ctr), 0);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
    TX_Finalyze();
}
