/* The floor of an exchange on a serial line: the least any caller does, in plain C and without
 * the controller library or the port library. */
#ifndef FLOOR_EXCHANGE_H
#define FLOOR_EXCHANGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a terminal raw and non-blocking at a speed (19200, 57600, 115200 or 230400); -1 when it
 * cannot. */
int floorOpen(const char* path, unsigned speed);
/* Writes the request, then polls the descriptor and reads until replyLength bytes came: 0, or -1
 * when the write fails or the reply is not complete within timeoutMs. */
int floorExchange(int fd, const uint8_t* request, size_t requestLength, size_t replyLength,
                  int timeoutMs);
void floorClose(int fd);

#ifdef __cplusplus
}
#endif

#endif
