/* Kanlo: the port library under the controller library. Serial (termios) and TCP ports, device
 * kinds registered by the caller, device search over sysfs plus extra ports named in the
 * environment variable KANLO_EXTRA_PORTS. Every call returns a 32-bit code: negative is a
 * failure, zero or positive is success. */
#ifndef KANLO_H
#define KANLO_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#else
#include <stddef.h>
#include <uchar.h>
#endif

#define KANLO_API __attribute__((visibility("default")))

typedef void* KL_HANDLE;

/* Codes the port library returns besides success. */
#define KL_E_PORT_NOT_EXISTS ((int32_t)0x80040203) /* no such device or host */
#define KL_E_PORT_BUSY ((int32_t)0x80040204)       /* another program holds the port */
#define KL_E_OPEN ((int32_t)0x80040205)            /* the port could not be opened */
#define KL_E_COMM ((int32_t)0x80040206)            /* transfer failed or the peer went away */
#define KL_E_CONFIG ((int32_t)0x80040207)          /* line settings refused */
#define KL_E_INVALIDARG ((int32_t)0x80070057)
#define KL_E_FAIL ((int32_t)0x80004005)

/* Port types. */
#define KL_PORT_SERIAL 1
#define KL_PORT_SERIAL_USB 2
#define KL_PORT_TCP 3
#define KL_PORT_TCP_PROXY 4

#pragma pack(push, 1)
/* A found device as the probe callback fills it. */
typedef struct KL_DeviceInfo {
    int32_t kind;        /* device kind registered by the caller */
    int32_t cvtType;     /* converter type */
    uint32_t serial;     /* serial number, 16-bit value zero-extended */
    uint32_t version;    /* one byte per version number */
    int32_t cvtTypeCopy; /* second copy of the converter type */
    int32_t mode;        /* converter mode */
} KL_DeviceInfo;

/* The port of a found device. */
typedef struct KL_PortInfo {
    int32_t portType;
    char16_t name[32];       /* zero-terminated; a network line's "host:port" (or the host) */
    uint32_t flags;          /* network lines: bit 0 set while the line has a connection */
    uint8_t reserved[68];    /* zero */
    char16_t connection[64]; /* network lines: who is connected, zero-terminated */
} KL_PortInfo;

/* A network converter as a search reply describes it (filled by the registered reply callback). */
typedef struct KL_NetDeviceInfo {
    int32_t state;         /* -1 once both lines of the converter were offered */
    int32_t model;         /* 0 Q718IP, 1 Q718, 2 Q2M */
    uint32_t serial;       /* 16-bit value */
    uint32_t version;      /* byte 0 major, byte 1 minor, byte 2 build */
    int32_t cvtType;       /* converter type of the controller library */
    int32_t mode;          /* converter mode */
    int32_t interfaceMode; /* 255 all, 1 VCP, 2 WEB, 0 other */
} KL_NetDeviceInfo;

/* Probe callback: reply text (null when nothing answered), its length, a result pointer, the
 * device record to fill, three unused values; TRUE when the device is one of the kind. */
typedef int32_t (*KL_ProbeProc)(const char* reply, int32_t length, void* result,
                                KL_DeviceInfo* info, intptr_t, intptr_t, intptr_t);

typedef struct KL_SerialDeviceReg {
    int32_t kind;
    const char* probe; /* request written to the port, or null */
    int32_t probeLength;
    KL_ProbeProc probeProc;     /* or null: the device is offered without probing */
    int32_t infoSize;           /* size of the KL_DeviceInfo the callback gets */
    const uint16_t* productIds; /* USB product identifiers of the kind */
    int32_t productIdCount;
    uint32_t speed; /* line speed used for the probe */
    uint8_t eventChar;
    uint8_t reserved;
    const char16_t* description;
} KL_SerialDeviceReg;

/* A network device offered by a search reply: its record, the port record of one of its lines
 * and the user data; FALSE stops the search. */
typedef int32_t (*KL_NetDeviceProc)(void* record, KL_PortInfo* port, void* user);

/* Network search reply callback: the reply bytes (null when none), their length, a result code
 * to set, the device record to fill (of the registered size), the port record (on entry the
 * replying device's "address:port"), the device callback and its user data; it offers each line
 * of the device to the device callback. FALSE when the reply was not taken or a callback
 * stopped. */
typedef int32_t (*KL_SearchReplyProc)(const char* reply, int32_t length, int32_t* result,
                                      void* record, KL_PortInfo* port, KL_NetDeviceProc proc,
                                      void* user);

typedef struct KL_IpDeviceReg {
    int32_t kind;
    const char* request;
    int32_t requestLength;
    KL_SearchReplyProc replyProc;
    int32_t recordSize;
    int32_t port;
} KL_IpDeviceReg;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(KL_DeviceInfo) == 24, "KL_DeviceInfo layout");
static_assert(offsetof(KL_PortInfo, name) == 4 && offsetof(KL_PortInfo, flags) == 68 &&
                  offsetof(KL_PortInfo, connection) == 140 && sizeof(KL_PortInfo) == 268,
              "KL_PortInfo layout");
static_assert(sizeof(KL_NetDeviceInfo) == 28 && offsetof(KL_NetDeviceInfo, cvtType) == 16 &&
                  offsetof(KL_NetDeviceInfo, interfaceMode) == 24,
              "KL_NetDeviceInfo layout");
static_assert(offsetof(KL_SerialDeviceReg, probe) == 4 &&
                  offsetof(KL_SerialDeviceReg, probeProc) == 16 &&
                  offsetof(KL_SerialDeviceReg, infoSize) == 24 &&
                  offsetof(KL_SerialDeviceReg, productIds) == 28 &&
                  offsetof(KL_SerialDeviceReg, speed) == 40 &&
                  offsetof(KL_SerialDeviceReg, eventChar) == 44 &&
                  offsetof(KL_SerialDeviceReg, description) == 46 &&
                  sizeof(KL_SerialDeviceReg) == 54,
              "KL_SerialDeviceReg layout for 64-bit pointers");
#endif

/* Enumeration callback: the device's port and its record. Its result does not stop the search:
 * a caller that skips a device (FALSE) or that has already found what it needs (TRUE) is still
 * offered the rest, so "the first device that opens" is found behind devices that do not. */
typedef int32_t (*KL_EnumDeviceProc)(const KL_PortInfo* port, const KL_DeviceInfo* info,
                                     void* user);

/* Version: byte 0 major (1), byte 1 minor (13). */
KANLO_API uint32_t KL_GetVersion(void);
/* Makes the library ready; 0. */
KANLO_API int32_t KL_Initialize(uint32_t flags);
/* Forgets the registered device kinds; 0. */
KANLO_API int32_t KL_Finalyze(void);
/* Registers a serial device kind (record copied); 0 or E_INVALIDARG. */
KANLO_API int32_t KL_RegSerialDevice(const KL_SerialDeviceReg* reg);
/* Registers the network search (record copied); 0 or E_INVALIDARG. */
KANLO_API int32_t KL_RegIpDevice(const KL_IpDeviceReg* reg);
/* Offers every serial device of the kinds in kindMask (bit n = kind n) to the callback; 0 when
 * the search ran, E_INVALIDARG without a callback. */
KANLO_API int32_t KL_EnumSerialDevices(uint32_t kindMask, intptr_t, intptr_t,
                                       KL_EnumDeviceProc proc, void* user, intptr_t,
                                       uint32_t flags);
/* Sends the registered search request by UDP broadcast to the registered port (and to the hosts
 * named in KANLO_EXTRA_HOSTS, "host[:port]" entries separated by ';' or ','), and hands each
 * reply that comes within timeoutMs, with its sender as "address:port", to the registered reply
 * callback, which offers the devices to proc. 0 (also when nothing is registered or nothing
 * answered), E_INVALIDARG without a callback, E_FAIL when no socket could be made. */
KANLO_API int32_t KL_EnumIpDevices(KL_NetDeviceProc proc, void* user, uint32_t timeoutMs);
/* Opens a port exclusively: a device path for serial types, "host:port" for TCP types. */
KANLO_API int32_t KL_Open(KL_HANDLE* port, const char16_t* name, int32_t portType, uint32_t speed,
                          uint8_t eventChar, uint8_t flags);
/* Sets line speed and event character; KL_E_CONFIG when the speed is refused. */
KANLO_API int32_t KL_SetBaudAndEvChar(KL_HANDLE port, uint32_t speed, uint8_t eventChar);
/* A descriptor that polls readable while input waits (or the port failed); valid while the port
 * is open, owned by the port. */
KANLO_API int32_t KL_StartWaitEvent(KL_HANDLE port, int* eventFd);
/* Bytes waiting; KL_E_COMM once the peer has gone and nothing is left. */
KANLO_API int32_t KL_GetInCount(KL_HANDLE port, uint32_t* count);
/* Reads at most count waiting bytes without blocking. */
KANLO_API int32_t KL_Read(KL_HANDLE port, void* buffer, uint32_t count, uint32_t* read);
/* Writes all bytes. */
KANLO_API int32_t KL_Write(KL_HANDLE port, const void* bytes, uint32_t length);
/* Discards received input (input != 0) and unsent output (output != 0). */
KANLO_API int32_t KL_Clear(KL_HANDLE port, int32_t input, int32_t output);
/* Releases the caller's reference to the port; the last one closes it. */
KANLO_API int32_t KL_CloseHandle(KL_HANDLE port);

#ifdef __cplusplus
}
#endif
#endif
