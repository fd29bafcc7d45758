/* Window delivery as a caller in C meets it: only telvex.h and winmsg/winmsg.h, compiled as C. */
#include "WindowDeliveryC.h"

#include "winmsg/winmsg.h"

#include <poll.h>
#include <string.h>

typedef struct Seen {
    int calls;
    int32_t kind;
    TX_CtrNewEvents events;
} Seen;

/* Only a kind-1 note carries a TX_CtrNewEvents, so no other data is copied; every call is counted. */
static void onNotify(int32_t kind, const void* data, void* user) {
    Seen* seen = (Seen*)user;
    ++seen->calls;
    seen->kind = kind;
    if (kind == 1 && data)
        memcpy(&seen->events, data, sizeof seen->events);
}

void runWindowDeliveryInC(TX_HANDLE controller, void (*newEvents)(void*), void* context,
                          CWindowDelivery* out) {
    Seen seen;
    TX_CtrNotifySettings s;
    int32_t writeIndex = 0;
    int i;
    memset(out, 0, sizeof *out);
    memset(&seen, 0, sizeof seen);
    memset(&s, 0, sizeof s);
    /* Starting at the current write index keeps events already stored from counting as new. */
    if (TX_Ctr_ReadEventIdxs(controller, &writeIndex, NULL) != 0)
        writeIndex = 0;
    s.mask = 0x4000 | 0x1;
    s.callback = onNotify;
    s.user = &seen;
    s.readIndex = (uint32_t)writeIndex;
    s.checkPeriod = 20;
    out->setResult = TX_Ctr_FindNotification(controller, &s);
    if (out->setResult != 0)
        return;
    out->quietBefore = winmsg_wait_message(0);

    newEvents(context);
    {
        /* As an event loop of the caller's would: wait on the queue's descriptor. */
        struct pollfd p;
        p.fd = winmsg_queue_fd();
        p.events = POLLIN;
        p.revents = 0;
        out->polled = poll(&p, 1, 3000);
    }
    /* Taken before the first pump: a count above 0 here would mean that the callback ran without
       it. */
    out->callsBeforePump = seen.calls;
    out->processed = winmsg_process_messages();
    /* The first pump may not have brought the callback: up to 300 waits of 10 ms, 3 s in all,
       follow. */
    for (i = 0; i < 300 && seen.calls == 0; ++i)
        if (winmsg_wait_message(10) > 0)
            out->processed += winmsg_process_messages();
    out->calls = seen.calls;
    out->kind = seen.kind;
    out->events = seen.events;
    out->quietAfter = winmsg_wait_message(0);
    /* The settings point at seen on this stack, so delivery has to be stopped before the return. */
    out->stopResult = TX_Ctr_FindNotification(controller, NULL);
}
