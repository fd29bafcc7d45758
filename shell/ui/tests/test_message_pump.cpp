// The program's pump of its message queue: a controller's new events, announced through a window
// of the interface thread by libtelvex.so, arrive while a modal dialog runs its own loop.
#include "shell/MessagePump.h"

#include "EmulatedLine.h"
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
    telvex_testing::OpenLine l({1}, TX_CvtWaitSettings{200, 3, nullptr, 0, 100});
    ASSERT_TRUE(l.ok());
    TX_HANDLE ctr = l.controllers[0];

    QDialog dialog;
    Seen seen{&dialog};
    TX_CtrNotifySettings s{0x4000 | 0x1, Seen::proc, &seen, 0, 20, 0};
    ASSERT_EQ(TX_Ctr_FindNotification(ctr, &s), 0);
    QTimer::singleShot(50, [&] { l.line->movePointers(1, 2); });
    QTimer::singleShot(5000, &dialog, &QDialog::reject); // nothing came
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(seen.newEvents, 2);

    EXPECT_EQ(TX_CloseHandle(ctr), 0);
}
