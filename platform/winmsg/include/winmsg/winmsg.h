/* The calling thread's message queue, for callers in C (or through a foreign-function layer such
 * as ctypes). A library that delivers through a hidden window of a thread (the controller
 * library's window delivery, mask 0x4000) posts to that thread's queue; the thread pumps it with
 * these calls, from its own event loop (poll on the descriptor) or by waiting here.
 * Every call acts on the queue of the thread that makes it. */
#ifndef WINMSG_H
#define WINMSG_H

#ifdef __cplusplus
extern "C" {
#endif

#define WINMSG_API __attribute__((visibility("default")))

/* The descriptor of the calling thread's queue, for poll() and event loops: readable while
 * messages wait for this thread; -1 when the queue cannot be made. The descriptor belongs to the
 * queue: never read, write or close it. */
WINMSG_API int winmsg_queue_fd(void);
/* Delivers the messages waiting for the calling thread's windows, in posting order (their
 * handlers run on this thread); returns how many, or -1 when the queue cannot be made. Messages
 * the handlers post themselves wait for the next call. */
WINMSG_API int winmsg_process_messages(void);
/* Waits up to timeoutMs milliseconds (negative: without limit) until messages wait for the
 * calling thread: 1 when they do, 0 when the time ran out, -1 on failure. Delivers nothing. */
WINMSG_API int winmsg_wait_message(int timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
