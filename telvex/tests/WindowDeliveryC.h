/* The window delivery that a caller in C runs (WindowDeliveryC.c), and what it saw. */
#ifndef WINDOW_DELIVERY_C_H
#define WINDOW_DELIVERY_C_H

#include "telvex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CWindowDelivery {
    int32_t setResult;      /* of TX_Ctr_FindNotification with 0x4000 | 0x1 */
    int quietBefore;        /* winmsg_wait_message(0) before anything happened */
    int polled;             /* poll() on winmsg_queue_fd() after the new events */
    int callsBeforePump;    /* callback calls before this thread pumped its queue */
    int processed;          /* messages winmsg_process_messages delivered in all */
    int calls;              /* callback calls in all */
    int32_t kind;           /* of the last call */
    TX_CtrNewEvents events; /* the data of the last kind-1 call */
    int quietAfter;         /* winmsg_wait_message(0) once everything was delivered */
    int32_t stopResult;     /* of TX_Ctr_FindNotification with null settings */
} CWindowDelivery;

/* Asks the controller for new-event notifications through a window of the calling thread, has
 * newEvents(context) give the controller three new events, and pumps the calling thread's queue
 * through the C interface until the callback ran (3 s at most). */
void runWindowDeliveryInC(TX_HANDLE controller, void (*newEvents)(void*), void* context,
                          CWindowDelivery* out);

#ifdef __cplusplus
}
#endif

#endif
