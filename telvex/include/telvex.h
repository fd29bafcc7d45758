/* Telvex: the controller library. A flat C interface over converters (the port of an RS-485
 * line) and the access-control controllers behind them.
 *
 * Every function but TX_GetVersion returns a 32-bit result: 0 success, positive informational
 * codes, negative failures (TX_E_* below and the port library's codes, which pass unchanged).
 * Handles are library objects; TX_CloseHandle releases any of them. Records are packed byte for
 * byte in the documented field order, with native pointers (on 64-bit systems the records that
 * hold pointers are larger than on 32-bit ones; the offsets are asserted below).
 * Event handles (abort events) are eventfd descriptors stored in the pointer-sized field: the
 * event is signalled while the descriptor's counter is above zero. */
#ifndef TELVEX_H
#define TELVEX_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#else
#include <stddef.h>
#include <uchar.h>
#endif

#define TELVEX_API __attribute__((visibility("default")))

typedef void* TX_HANDLE;
typedef int32_t TX_BOOL;

/* ---- Result codes ---------------------------------------------------------------------- */
#define TX_S_OK ((int32_t)0)
#define TX_S_CANCELLED ((int32_t)0x00040201)        /* "Operation canceled." */
#define TX_S_NOT_FOUND ((int32_t)0x00040202)        /* "Not found." */
#define TX_E_PORT_NOT_EXISTS ((int32_t)0x80040203)  /* "Port not exists." */
#define TX_E_PORT_BUSY ((int32_t)0x80040204)        /* "Port busy." */
#define TX_E_PORT_OPEN ((int32_t)0x80040205)        /* "Error opening port." */
#define TX_E_COMMUNICATION ((int32_t)0x80040206)    /* "Communication error." */
#define TX_E_PORT_CONFIG ((int32_t)0x80040207)      /* "Error configuring port." */
#define TX_E_FTD2XX ((int32_t)0x80040208)           /* "Failed to load FTD2XX.DLL." */
#define TX_E_SOCKET ((int32_t)0x80040209)           /* "Socket Error." */
#define TX_E_CLOSED_OUTSIDE ((int32_t)0x8004020A)   /* "Object is closed from the outside." */
#define TX_E_NOT_INITIALIZED ((int32_t)0x8004020B)  /* "Not initialized function "Initialize"." */
#define TX_E_BUFFER_TOO_SMALL ((int32_t)0x8004020C) /* a text does not fit the caller's buffer */
#define TX_E_MESSAGE_TOO_LARGE ((int32_t)0x80040301)
#define TX_E_NO_ANSWER ((int32_t)0x80040303)
#define TX_E_BAD_ANSWER ((int32_t)0x80040304)
#define TX_E_KANLO_VERSION ((int32_t)0x80040305)
#define TX_E_CVT_BUSY ((int32_t)0x80040306)
#define TX_E_CVT_UNKNOWN ((int32_t)0x80040307)
#define TX_E_CVT_NOT_FOUND ((int32_t)0x8004030E)
#define TX_E_CTR_NOT_FOUND ((int32_t)0x8004030F)
#define TX_E_CTR_REFUSED ((int32_t)0x80040310)
#define TX_E_BOOTLOADER ((int32_t)0x80040311)
#define TX_E_FILESIZE ((int32_t)0x80040312)
#define TX_E_NO_FIRMWARE_START ((int32_t)0x80040313)
#define TX_E_NOT_COMPATIBLE ((int32_t)0x80040314)
#define TX_E_WRONG_DEVICE_NUMBER ((int32_t)0x80040315)
#define TX_E_FIRMWARE_TOO_LARGE ((int32_t)0x80040316)
#define TX_E_SEQUENCE ((int32_t)0x80040317)
#define TX_E_INTEGRITY ((int32_t)0x80040318)
#define TX_E_INVALIDARG ((int32_t)0x80070057)
#define TX_E_NOINTERFACE ((int32_t)0x80004002)
#define TX_E_OUTOFMEMORY ((int32_t)0x8007000E)
#define TX_E_ABORT ((int32_t)0x80004004)
#define TX_E_FAIL ((int32_t)0x80004005)
#define TX_E_NOTIMPL ((int32_t)0x80004001) /* the operation is not built into this library yet */

/* Languages of the message table. */
#define TX_LANG_ENGLISH 1033
#define TX_LANG_RUSSIAN 1049

/* ---- Enumerations ---------------------------------------------------------------------- */
enum { TX_PortSerial = 1, TX_PortSerialUsb = 2, TX_PortTcp = 3, TX_PortTcpProxy = 4 };
/* TX_CvtMode */
enum {
    TX_CvtModeNone = 0,
    TX_CvtModeNormal = 1,
    TX_CvtModeAdvanced = 2,
    TX_CvtModeTest = 3,
    TX_CvtModeAccept = 4
};
/* TX_CtrModel */
enum {
    CtrModelUnknown = 0,
    CtrModelLintor = 1,
    CtrModelOmbrelNet = 2,
    CtrModelQ2mNet = 3,
    CtrModelQ2mNetXl = 4,
    CtrModelDorvelNet = 5,
    CtrModelQ4 = 6,
    CtrModelGeneric = 7,
    CtrModelDorvelNet2 = 8
};
/* TX_CtrFlags */
enum {
    CtrFlagDirBanks = 0x01,
    CtrFlagReversedKeys = 0x02,
    CtrFlagInterleaved = 0x04,
    CtrFlagShortKeys = 0x08,
    CtrFlagPower = 0x10,
    CtrFlag20 = 0x20,
    CtrFlag40 = 0x40
};

/* TX_CtrEventType: what an event record is, from its code (byte 0). */
enum {
    CtrEvNone = 0, /* an empty record, or a code without a type */
    CtrEvButtonOpen = 1,
    CtrEvKeyNotFound = 2,
    CtrEvKeyOpen = 3,
    CtrEvKeyDenied = 4,
    CtrEvRemoteOpen = 5,
    CtrEvKeyDoorBlocked = 6,
    CtrEvButtonDoorBlocked = 7,
    CtrEvDoorBroken = 8,
    CtrEvDoorLeftOpen = 9,
    CtrEvPassage = 10,
    CtrEvSensor1 = 11,
    CtrEvSensor2 = 12,
    CtrEvRestart = 13,
    CtrEvButtonBlocked = 14,
    CtrEvDoublePass = 15,
    CtrEvDoorOpened = 16,
    CtrEvDoorClosed = 17,
    CtrEvPowerLost = 18,
    CtrEvPowerOn = 19,
    CtrEvPowerOff = 20,
    CtrEvLockOn = 21,
    CtrEvLockOff = 22,
    CtrEvCode37 = 23,
    CtrEvFireState = 24,
    CtrEvSecurState = 25,
    CtrEvUnknownKey = 26,
    CtrEvGateEntered = 27,
    CtrEvGateBusy = 28,
    CtrEvGateAllowed = 29,
    CtrEvAntipassback = 30,
    CtrEvCode64 = 31,
    CtrEvCode65 = 32
};

/* ---- Records --------------------------------------------------------------------------- */
#pragma pack(push, 1)
typedef struct TX_CvtWaitSettings {
    uint32_t replyTimeout; /* ms; 0 means 1500 */
    uint32_t tries;        /* 0 means 3 */
    void* abortEvent;      /* eventfd descriptor; 0 means the converter's own event */
    uint32_t reserved;     /* ignored, read back as 0 */
    int32_t checkPeriod;   /* ms; 0 means no limit (-1) */
} TX_CvtWaitSettings;

typedef struct TX_CvtOpenParams {
    int32_t portType;
    const char16_t* portName; /* null when a port handle is given */
    void* portHandle;         /* port library handle used when portName is null; a successful open
                                 takes it over (closed with the converter), a failed one leaves it */
    int32_t cvtType;          /* 1 plain; 2 to 5 Dorvel family */
    uint32_t speed;           /* 0 means 19200 */
    TX_CvtWaitSettings* waitSettings;
    uint8_t portFlags;     /* handed to the port library's open */
    int32_t channel;       /* 0 means 5 */
    const char* proxyCode; /* null or empty: no proxy */
    uint32_t serialNumber; /* converter serial number for the proxy connection */
} TX_CvtOpenParams;

typedef struct TX_CvtInfo {
    uint8_t reserved[8]; /* not read or written */
    uint32_t serialNumber;
    uint32_t version;
    int32_t cvtType;
    uint32_t speed;
    int32_t mode;
    char16_t* text;   /* caller's buffer or null */
    int32_t textSize; /* in characters */
} TX_CvtInfo;

typedef struct TX_CtrScanInfo {
    int32_t model;
    uint8_t typeByte;
    uint8_t address;
    uint16_t serialNumber;
    uint16_t version;
    int32_t keyCapacity;
    int32_t eventCapacity;
    int32_t flags;
    int32_t versionByte5;
} TX_CtrScanInfo;

/* Data of the converter notification kind 3: a known controller changed. */
typedef struct TX_CtrScanChange {
    uint32_t mask;       /* 1 address, 2 version, 4 flags */
    TX_CtrScanInfo info; /* the new values */
    uint16_t oldVersion; /* meaningful with mask bit 2 */
    uint8_t oldAddress;
    uint8_t zero;
} TX_CtrScanChange;

/* (kind, data or null, user). The data are valid during the call only. With 0x4000 the callback
 * runs on the thread that gave the settings, from its message queue, which that thread pumps (a
 * C caller through winmsg/winmsg.h); without 0x4000 and 0x8000 it runs on the converter's worker
 * thread.
 * Pull delivery (0x8000): the callback gets only kind 0, an invitation, once for the blocks
 * queued since its last one (on the worker thread, or through the window with 0x4000). It should
 * only take note (post to its own thread, say) and return; the caller then calls the matching
 * ProcessMessages, which hands over every queued block, in order, on the calling thread. Blocks
 * already announced are not announced again: the next invitation comes with new blocks, or after
 * a pull that stopped short (an abort). */
typedef void (*TX_NotifyProc)(int32_t kind, const void* data, void* user);

typedef struct TX_CvtNotifySettings {
    uint32_t mask;
    TX_NotifyProc callback;
    void* user;
    uint32_t scanPeriod;  /* ms; 0 means 5000 */
    uint32_t lastAddress; /* 0 means 31 */
} TX_CvtNotifySettings;

typedef struct TX_CtrNotifySettings {
    uint32_t mask;
    TX_NotifyProc callback;
    void* user;
    uint32_t readIndex;
    uint32_t checkPeriod;     /* ms */
    uint32_t clockDriftLimit; /* seconds */
} TX_CtrNotifySettings;

typedef struct TX_KeyNum {
    uint8_t length; /* always 6 when written by the library */
    uint8_t bytes[6];
    uint8_t unused[9];
} TX_KeyNum;

typedef struct TX_CtrNewEvents {
    int32_t newCount;
    int32_t writeIndex;
    int32_t previousWriteIndex;
    TX_KeyNum lastKey;
} TX_CtrNewEvents;

typedef struct TX_CtrKey {
    int32_t erased;
    TX_KeyNum number;
    int32_t keyType;
    int32_t keyFlags;
    int32_t access;
    uint8_t extraNumber[3];
    uint8_t rawFlags;
} TX_CtrKey;

typedef struct TX_CtrTimeZone {
    uint8_t days;
    uint8_t beginHour;
    uint8_t beginMinute;
    uint8_t endHour;
    uint8_t endMinute;
    uint8_t unused[3];
    int32_t mode;
} TX_CtrTimeZone;

typedef struct TX_CtrEvent {
    int32_t eventType;
    uint8_t bytes[8];
} TX_CtrEvent;

typedef struct TX_CtrClock {
    int32_t stopped;
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
} TX_CtrClock;

typedef struct TX_CtrElectroConfig {
    int32_t powerA;
    int32_t powerB;
    TX_CtrTimeZone zone6;
} TX_CtrElectroConfig;

typedef struct TX_CtrElectroState {
    int32_t values[3];
} TX_CtrElectroState;

typedef struct TX_CtrInfo {
    int32_t model;
    uint8_t typeByte;
    uint8_t address;
    uint16_t serialNumber;
    uint16_t version; /* major number in the low byte */
    int32_t infoLineCount;
    int32_t keyCapacity;
    int32_t eventCapacity;
    int32_t flags;
    uint8_t unused1[2];
    char16_t* text;   /* caller's buffer or null */
    int32_t textSize; /* in characters */
    uint8_t unused2[4];
    int32_t readBlock8;  /* read block size / 8 */
    int32_t writeBlock8; /* write block size / 8 */
} TX_CtrInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(void*) == 8, "the asserted layouts are those of 64-bit pointers");
static_assert(sizeof(TX_CvtWaitSettings) == 24 && offsetof(TX_CvtWaitSettings, abortEvent) == 8 &&
                  offsetof(TX_CvtWaitSettings, reserved) == 16 &&
                  offsetof(TX_CvtWaitSettings, checkPeriod) == 20,
              "TX_CvtWaitSettings");
static_assert(offsetof(TX_CvtOpenParams, portName) == 4 &&
                  offsetof(TX_CvtOpenParams, portHandle) == 12 &&
                  offsetof(TX_CvtOpenParams, cvtType) == 20 &&
                  offsetof(TX_CvtOpenParams, speed) == 24 &&
                  offsetof(TX_CvtOpenParams, waitSettings) == 28 &&
                  offsetof(TX_CvtOpenParams, portFlags) == 36 &&
                  offsetof(TX_CvtOpenParams, channel) == 37 &&
                  offsetof(TX_CvtOpenParams, proxyCode) == 41 &&
                  offsetof(TX_CvtOpenParams, serialNumber) == 49 && sizeof(TX_CvtOpenParams) == 53,
              "TX_CvtOpenParams");
static_assert(offsetof(TX_CvtInfo, serialNumber) == 8 && offsetof(TX_CvtInfo, version) == 12 &&
                  offsetof(TX_CvtInfo, cvtType) == 16 && offsetof(TX_CvtInfo, speed) == 20 &&
                  offsetof(TX_CvtInfo, mode) == 24 && offsetof(TX_CvtInfo, text) == 28 &&
                  offsetof(TX_CvtInfo, textSize) == 36 && sizeof(TX_CvtInfo) == 40,
              "TX_CvtInfo");
static_assert(offsetof(TX_CtrScanInfo, typeByte) == 4 && offsetof(TX_CtrScanInfo, address) == 5 &&
                  offsetof(TX_CtrScanInfo, serialNumber) == 6 &&
                  offsetof(TX_CtrScanInfo, version) == 8 &&
                  offsetof(TX_CtrScanInfo, keyCapacity) == 10 &&
                  offsetof(TX_CtrScanInfo, eventCapacity) == 14 &&
                  offsetof(TX_CtrScanInfo, flags) == 18 &&
                  offsetof(TX_CtrScanInfo, versionByte5) == 22 && sizeof(TX_CtrScanInfo) == 26,
              "TX_CtrScanInfo");
static_assert(offsetof(TX_CtrScanChange, info) == 4 &&
                  offsetof(TX_CtrScanChange, oldVersion) == 30 &&
                  offsetof(TX_CtrScanChange, oldAddress) == 32 && sizeof(TX_CtrScanChange) == 34,
              "TX_CtrScanChange");
static_assert(offsetof(TX_CvtNotifySettings, callback) == 4 &&
                  offsetof(TX_CvtNotifySettings, user) == 12 &&
                  offsetof(TX_CvtNotifySettings, scanPeriod) == 20 &&
                  sizeof(TX_CvtNotifySettings) == 28,
              "TX_CvtNotifySettings");
static_assert(offsetof(TX_CtrNotifySettings, callback) == 4 &&
                  offsetof(TX_CtrNotifySettings, user) == 12 &&
                  offsetof(TX_CtrNotifySettings, readIndex) == 20 &&
                  offsetof(TX_CtrNotifySettings, checkPeriod) == 24 &&
                  offsetof(TX_CtrNotifySettings, clockDriftLimit) == 28 &&
                  sizeof(TX_CtrNotifySettings) == 32,
              "TX_CtrNotifySettings");
static_assert(sizeof(TX_KeyNum) == 16 && sizeof(TX_CtrNewEvents) == 28, "TX_KeyNum");
static_assert(offsetof(TX_CtrKey, number) == 4 && offsetof(TX_CtrKey, keyType) == 20 &&
                  offsetof(TX_CtrKey, access) == 28 && offsetof(TX_CtrKey, extraNumber) == 32 &&
                  offsetof(TX_CtrKey, rawFlags) == 35 && sizeof(TX_CtrKey) == 36,
              "TX_CtrKey");
static_assert(offsetof(TX_CtrTimeZone, mode) == 8 && sizeof(TX_CtrTimeZone) == 12,
              "TX_CtrTimeZone");
static_assert(sizeof(TX_CtrEvent) == 12 && sizeof(TX_CtrClock) == 16 &&
                  offsetof(TX_CtrClock, year) == 4 && offsetof(TX_CtrClock, second) == 14,
              "TX_CtrEvent, TX_CtrClock");
static_assert(sizeof(TX_CtrElectroConfig) == 20 && offsetof(TX_CtrElectroConfig, zone6) == 8 &&
                  sizeof(TX_CtrElectroState) == 12,
              "TX_CtrElectroConfig");
static_assert(offsetof(TX_CtrInfo, typeByte) == 4 && offsetof(TX_CtrInfo, address) == 5 &&
                  offsetof(TX_CtrInfo, serialNumber) == 6 && offsetof(TX_CtrInfo, version) == 8 &&
                  offsetof(TX_CtrInfo, infoLineCount) == 10 &&
                  offsetof(TX_CtrInfo, keyCapacity) == 14 &&
                  offsetof(TX_CtrInfo, eventCapacity) == 18 && offsetof(TX_CtrInfo, flags) == 22 &&
                  offsetof(TX_CtrInfo, text) == 28 && offsetof(TX_CtrInfo, textSize) == 36 &&
                  offsetof(TX_CtrInfo, readBlock8) == 44 &&
                  offsetof(TX_CtrInfo, writeBlock8) == 48 && sizeof(TX_CtrInfo) == 52,
              "TX_CtrInfo");
#endif

/* ---- Callbacks ------------------------------------------------------------------------- */
/* (done, total, user) -> FALSE stops the transfer with TX_S_CANCELLED. */
typedef TX_BOOL (*TX_ProgressProc)(int32_t done, int32_t total, void* user);
typedef TX_BOOL (*TX_EnumZoneProc)(int32_t zone, const TX_CtrTimeZone* tz, void* user);
typedef TX_BOOL (*TX_EnumRecordProc)(int32_t index, const void* record, int32_t position,
                                     int32_t total, void* user);
/* (record, index, count, user) -> FALSE stops the enumeration with TX_S_CANCELLED. */
typedef TX_BOOL (*TX_EnumCtrsProc)(const TX_CtrScanInfo* info, int32_t index, int32_t count,
                                   void* user);

/* ---- Library --------------------------------------------------------------------------- */
/* Library version 0x00031B03 (3.27.3). */
TELVEX_API uint32_t TX_GetVersion(void);
/* Initializes the library (counted); 0, TX_E_KANLO_VERSION, a port library failure or E_FAIL. */
TELVEX_API int32_t TX_Initialize(uint32_t flags);
/* Drops one initialization; the last one closes every open handle. Always 0. */
TELVEX_API int32_t TX_Finalyze(void);
/* Releases a converter or controller handle; 0 or E_INVALIDARG (null, unknown, closed). */
TELVEX_API int32_t TX_CloseHandle(TX_HANDLE handle);
/* Text of a result code with CR LF, in TX_LANG_ENGLISH or TX_LANG_RUSSIAN: its length in
 * characters without the terminator, 0 when the table has no text or the buffer is too small. */
TELVEX_API uint32_t TX_GetMessageText(int32_t code, uint32_t language, char16_t* buffer,
                                      uint32_t size);
/* Serial numbers of the converters a proxy service ("a.b.c.d:port" or "host:port") serves, put
 * into serials from index *count on (counting on from the caller's value) while it is below
 * size; a null buffer only counts. wait: reply timeout (2000 ms when 0, also the longest wait
 * for the connection), tries (1) and abort event. 0, TX_E_NOT_INITIALIZED, E_INVALIDARG (null
 * address, code or count, a negative count, a buffer with size <= 0, no "host:port", a code
 * with control characters or too long), TX_E_PORT_NOT_EXISTS (unknown host, no connection),
 * TX_E_SOCKET, TX_E_COMMUNICATION, TX_E_NO_ANSWER, E_ABORT, E_FAIL. */
TELVEX_API int32_t TX_GetProxyConverters(uint16_t* serials, int32_t size, int32_t* count,
                                         const char16_t* address, const char* code,
                                         const TX_CvtWaitSettings* wait);
/* Firmware update of the converter on a port (opened for the call only, by its name; the image's
 * last 4 bytes give its length L, the 4 before them the trailer length T): 0, TX_S_CANCELLED,
 * TX_E_NOT_INITIALIZED, E_INVALIDARG (no parameters, port name or buffer, length <= 0, a buffer
 * without its footer or trailer), the open's failures, TX_E_BAD_ANSWER (no boot loader asked
 * for blocks), TX_E_FILESIZE (a block beyond the image). */
TELVEX_API int32_t TX_UpdateCvtFirmware(const TX_CvtOpenParams* params, const void* image,
                                        int32_t length, TX_ProgressProc progress, void* user);

/* ---- Converter ------------------------------------------------------------------------- */
/* Opens a converter (with a proxy code: through the proxy service on the port, for the
 * converter of the serial number given); 0, TX_E_NOT_INITIALIZED, E_INVALIDARG (also a proxy
 * code with control characters or too long, or an abort event the library cannot wait on), port
 * and probe failures, and the proxy's answers TX_E_CVT_NOT_FOUND, TX_E_CVT_BUSY,
 * TX_E_BAD_ANSWER, TX_E_NO_ANSWER. */
TELVEX_API int32_t TX_Cvt_Open(TX_HANDLE* converter, const TX_CvtOpenParams* params,
                               TX_CvtInfo* info);
/* Hands the port back when nothing else uses the converter; the handle is released. 0. */
TELVEX_API int32_t TX_Cvt_DettachPort(TX_HANDLE converter, void** port);
/* Stores the wait settings (0 values take the defaults); 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_Cvt_SetWaitSettings(TX_HANDLE converter, const TX_CvtWaitSettings* wait);
/* Copies the wait settings; 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_Cvt_GetWaitSettings(TX_HANDLE converter, TX_CvtWaitSettings* wait);
/* Pauses the background line work; 0. */
TELVEX_API int32_t TX_Cvt_SetCapture(TX_HANDLE converter);
/* Ends one capture; 0. */
TELVEX_API int32_t TX_Cvt_ReleaseCapture(TX_HANDLE converter);
/* Discards received input; 0 or a port failure. */
TELVEX_API int32_t TX_Cvt_Clear(TX_HANDLE converter);
/* Sends one frame (an advanced-mode converter: a payload of 4 to 256 bytes starting with 0x20 or
 * below in an advanced frame, other bytes as text); 0, E_INVALIDARG, TX_E_MESSAGE_TOO_LARGE or a
 * port failure. */
TELVEX_API int32_t TX_Cvt_Send(TX_HANDLE converter, const void* bytes, int32_t length);
/* Receives one frame (advanced mode: text that came is handed over instead, with a zero byte
 * after it); 0, TX_E_NO_ANSWER, TX_E_BAD_ANSWER, E_INVALIDARG, E_ABORT, or an error reply's
 * TX_E_CVT_UNKNOWN or TX_E_CTR_NOT_FOUND. */
TELVEX_API int32_t TX_Cvt_Receive(TX_HANDLE converter, void* buffer, int32_t size,
                                  int32_t minLength, int32_t* length);
/* Sends a frame and reads the reply with retries; results as Send and Receive. */
TELVEX_API int32_t TX_Cvt_Exec(TX_HANDLE converter, const void* request, int32_t requestLength,
                               void* reply, int32_t replySize, int32_t minLength,
                               int32_t* replyLength);
/* Hands the controllers of the line to the callback (the found-controller table when the line is
 * scanned; flags: 1 scan afresh, 2 give clashing controllers free addresses): 0, TX_S_CANCELLED,
 * E_INVALIDARG (no callback), E_NOINTERFACE (a Dorvel-family converter in a mode without the
 * controller bitmap) or a failure of the line. */
TELVEX_API int32_t TX_Cvt_EnumControllers(TX_HANDLE converter, TX_EnumCtrsProc callback, void* user,
                                          uint32_t flags);
/* The record of the controller at an address: 0, TX_S_NOT_FOUND (nobody answers there),
 * E_INVALIDARG (address 255 or no record) or a request failure. */
TELVEX_API int32_t TX_Cvt_FindController(TX_HANDLE converter, uint8_t address,
                                         TX_CtrScanInfo* info);
/* Converter type, speed, serial number, version, mode and text; 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_Cvt_GetInformation(TX_HANDLE converter, TX_CvtInfo* info);
/* Sets, changes or (null) stops the converter's notifications: 0, E_INVALIDARG (no callback),
 * E_FAIL (no window or worker thread). Settings given again keep the queue. */
TELVEX_API int32_t TX_Cvt_FindNotification(TX_HANDLE converter,
                                           const TX_CvtNotifySettings* settings);
/* Delivers the queued converter notifications to the callback on the calling thread (null:
 * drops them): 0, E_INVALIDARG when blocks wait but the settings lack 0x8000, E_FAIL on any
 * failure (an abort included). */
TELVEX_API int32_t TX_Cvt_ProcessMessages(TX_HANDLE converter, TX_NotifyProc callback, void* user);
/* Scan position of the line scan (255 before its first pass, 0 without a scan); 0 or
 * E_INVALIDARG. */
TELVEX_API int32_t TX_Cvt_GetScanCtrsState(TX_HANDLE converter, int32_t* state);
/* Firmware update of the converter (results as TX_UpdateCvtFirmware's). The progress callback
 * gets (offset, L) before each block and (L, L) once at the end. */
TELVEX_API int32_t TX_Cvt_UpdateFirmware(TX_HANDLE converter, const void* image, int32_t length,
                                         TX_ProgressProc progress, void* user);
/* Dorvel family only (else E_NOINTERFACE): serial number and mode from the short information;
 * 0, TX_E_NO_ANSWER, TX_E_BAD_ANSWER, an error reply's code or a port failure. */
TELVEX_API int32_t TX_Cvt_GetShortInfo(TX_HANDLE converter, uint16_t* serial, int32_t* mode);
/* Dorvel family only (else E_NOINTERFACE): serial number, version, mode and the 8-bit text of
 * a fresh information request, terminated (TX_E_BUFFER_TOO_SMALL when it does not fit); a
 * buffer with size <= 0 or textWanted 0: E_INVALIDARG. Nothing is stored. */
TELVEX_API int32_t TX_Cvt_GetLongInfo(TX_HANDLE converter, uint16_t* serial, uint32_t* version,
                                      int32_t* mode, char* text, int32_t size, int32_t textWanted);
/* Firmware update of the controller with a serial number through its boot loader (the image's
 * last 4 bytes give its length L; text answers the boot loader's information request): 0,
 * TX_S_CANCELLED, E_INVALIDARG (no buffer, fewer than 5 bytes, L beyond the buffer),
 * TX_E_MESSAGE_TOO_LARGE (a text the answer cannot carry), TX_E_BOOTLOADER, TX_E_FILESIZE,
 * TX_E_NO_FIRMWARE_START, E_FAIL (the boot loader refused the image), request failures. */
TELVEX_API int32_t TX_Cvt_UpdateCtrFirmware(TX_HANDLE converter, uint16_t serial, const void* image,
                                            int32_t length, const char* text,
                                            TX_ProgressProc progress, void* user);
/* Moves the controller with a serial number to a new address; 0, E_INVALIDARG or a request
 * failure. */
TELVEX_API int32_t TX_Cvt_SetCtrAddrBySn(TX_HANDLE converter, uint16_t serial, uint8_t address);
/* Moves the controller at address 255 to a new address; 0, E_INVALIDARG or a request failure. */
TELVEX_API int32_t TX_Cvt_SetCtrAddr(TX_HANDLE converter, uint8_t oldAddress, uint8_t newAddress);
/* Plain converters only (else E_NOINTERFACE): information of the controller at an address. */
TELVEX_API int32_t TX_Cvt_GetCtrInfoNorm(TX_HANDLE converter, uint8_t address, uint8_t* type,
                                         uint16_t* serial, uint16_t* version, int32_t* lineCount,
                                         int32_t* flags);
/* Plain converters only (else E_NOINTERFACE): information with block sizes (0 when the
 * converter does not report them). */
TELVEX_API int32_t TX_Cvt_GetCtrInfoAdv(TX_HANDLE converter, uint8_t address, uint8_t* type,
                                        uint16_t* serial, uint16_t* version, int32_t* flags,
                                        int32_t* readBlock, int32_t* writeBlock);
/* Information of the controller with a serial number. */
TELVEX_API int32_t TX_Cvt_GetCtrInfoBySn(TX_HANDLE converter, uint16_t serial, uint8_t* type,
                                         uint8_t* address, uint16_t* version, int32_t* lineCount,
                                         int32_t* flags);
/* One information line (8-bit text, no terminator) of the controller with a serial number;
 * TX_E_BUFFER_TOO_SMALL when it does not fit. */
TELVEX_API int32_t TX_Cvt_GetCtrInfoLine(TX_HANDLE converter, uint16_t serial, int32_t line,
                                         char* text, int32_t size, int32_t* length);
/* The controller's 5-byte version reply (command 9). */
TELVEX_API int32_t TX_Cvt_GetCtrVersion(TX_HANDLE converter, uint8_t address, uint8_t* version5,
                                        const TX_CvtWaitSettings* wait);

/* ---- Controller: every function refuses a null or non-controller handle with E_INVALIDARG.
 * -------------------------------------------------------------------------------------------- */
/* Opens the controller at an address (255: by serial number); 0, TX_E_NOT_INITIALIZED,
 * E_INVALIDARG, E_FAIL (unknown model) or a request failure. */
TELVEX_API int32_t TX_Ctr_Open(TX_HANDLE* controller, TX_HANDLE converter, uint8_t address,
                               uint16_t serial, TX_CtrInfo* info);
/* Model, addresses, capacities, flags, block sizes and information text; 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_Ctr_GetInformation(TX_HANDLE controller, TX_CtrInfo* info);
/* Sets, changes or (null) stops the controller's notifications; its queue is emptied. 0,
 * E_INVALIDARG (no callback, or with 0x1 a read index outside the event ring), E_FAIL (no window
 * or worker thread). */
TELVEX_API int32_t TX_Ctr_FindNotification(TX_HANDLE controller,
                                           const TX_CtrNotifySettings* settings);
/* Delivers the queued controller notifications to the callback on the calling thread (null:
 * drops them): 0, E_INVALIDARG when blocks wait but the settings lack 0x8000, E_ABORT. */
TELVEX_API int32_t TX_Ctr_ProcessMessages(TX_HANDLE controller, TX_NotifyProc callback, void* user);
/* Moves the controller to a new address; 0, E_INVALIDARG (255) or a request failure. */
TELVEX_API int32_t TX_Ctr_SetNewAddr(TX_HANDLE controller, uint8_t address);
/* Changes only the address the library keeps; 0 or E_INVALIDARG (255). */
TELVEX_API int32_t TX_Ctr_AssignAddr(TX_HANDLE controller, uint8_t address);
/* TX_Cvt_UpdateCtrFirmware for this controller's serial number. */
TELVEX_API int32_t TX_Ctr_UpdateFirmware(TX_HANDLE controller, const void* image, int32_t length,
                                         const char* text, TX_ProgressProc progress, void* user);
/* Opens a lock (command 7); 0 or a request failure. */
TELVEX_API int32_t TX_Ctr_OpenLock(TX_HANDLE controller, int32_t lock);
/* Closes the lock (command 8); 0 or a request failure. */
TELVEX_API int32_t TX_Ctr_CloseLock(TX_HANDLE controller);
/* Reads count registers into buffer; E_INVALIDARG for count 0 or no buffer. */
TELVEX_API int32_t TX_Ctr_ReadRegs(TX_HANDLE controller, uint8_t reg, uint8_t count, void* buffer);
/* Reads the 4 port bytes; E_INVALIDARG without a buffer. */
TELVEX_API int32_t TX_Ctr_ReadPorts(TX_HANDLE controller, void* buffer4);
/* Switches a device for a time (ms, at most 255, or 2551 to 25500 in tenths of a
 * second); E_INVALIDARG for a time that does not fit. */
TELVEX_API int32_t TX_Ctr_ControlDevices(TX_HANDLE controller, int32_t device, int32_t unused,
                                         int32_t time);
/* Reads EEPROM bytes of a bank in blocks from an address of 0 to 65535 (past the last address the
 * transfer goes on at 0); 0, TX_S_CANCELLED, E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_ReadData(TX_HANDLE controller, int32_t bank, int32_t address,
                                   int32_t count, void* buffer, int32_t* read,
                                   TX_ProgressProc progress, void* user);
/* Writes EEPROM bytes of a bank in blocks, addressed as TX_Ctr_ReadData reads them; 0,
 * TX_S_CANCELLED, E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_WriteData(TX_HANDLE controller, int32_t bank, int32_t address,
                                    const void* data, int32_t count, int32_t* written,
                                    TX_ProgressProc progress, void* user);
/* Lock times of bank 0 or 1 in ms (each output optional); 0, E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_ReadLockTimes(TX_HANDLE controller, int32_t* openTime, int32_t* letTime,
                                        int32_t* maxTime, int32_t bank);
/* Writes the lock times a mask selects (1 open, 2 let, 4 maximum; 0 to 25 500 ms, in tenths of a
 * second) to bank 0 or 1; 0, E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_WriteLockTimes(TX_HANDLE controller, uint32_t mask, int32_t openTime,
                                         int32_t letTime, int32_t maxTime, int32_t bank);
/* Reads zones start to start + count - 1 (bank 0 from -9, bank 1 from 0, up to 6); 0,
 * TX_S_CANCELLED, E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_ReadTimeZones(TX_HANDLE controller, int32_t start, TX_CtrTimeZone* zones,
                                        int32_t count, TX_ProgressProc progress, void* user,
                                        int32_t bank);
/* Writes zones as TX_Ctr_ReadTimeZones reads them (on model 2 with power, zone 6 goes into the
 * power configuration); 0, TX_S_CANCELLED, E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_WriteTimeZones(TX_HANDLE controller, int32_t start,
                                         const TX_CtrTimeZone* zones, int32_t count,
                                         TX_ProgressProc progress, void* user, int32_t bank);
/* Hands zones start (0 to 6) to 6 of bank 0 or 1 to the callback; 0, TX_S_CANCELLED,
 * E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_EnumTimeZones(TX_HANDLE controller, int32_t start,
                                        TX_EnumZoneProc callback, void* user, int32_t bank);
/* Reads count keys from an index of bank 0 or 1 (interleaved controllers: of the one list, the
 * bank unused); 0, TX_S_CANCELLED, E_INVALIDARG (also beyond the bank) or a failure. */
TELVEX_API int32_t TX_Ctr_ReadKeys(TX_HANDLE controller, int32_t start, TX_CtrKey* keys,
                                   int32_t count, TX_ProgressProc progress, void* user,
                                   int32_t bank);
/* Writes keys from an index (0x7FFFFFFF: after the last used one), moving the key top up when
 * asked; 0, TX_S_CANCELLED, E_INVALIDARG (also beyond the bank) or a failure. */
TELVEX_API int32_t TX_Ctr_WriteKeys(TX_HANDLE controller, int32_t start, const TX_CtrKey* keys,
                                    int32_t count, TX_ProgressProc progress, void* user,
                                    int32_t bank, TX_BOOL updateTop);
/* Erases keys from an index (count 0x7FFFFFFF: up to the top), moving the top down to the
 * start when asked and reached; 0, TX_S_CANCELLED, E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_ClearKeys(TX_HANDLE controller, int32_t start, int32_t count,
                                    TX_ProgressProc progress, void* user, int32_t bank,
                                    TX_BOOL updateTop);
/* Key top index of bank 0 or 1, or of an interleaved controller's list; 0, E_INVALIDARG or a
 * failure. */
TELVEX_API int32_t TX_Ctr_GetKeyTopIndex(TX_HANDLE controller, int32_t* top, int32_t bank);
/* Hands the keys from an index up to the top to the callback; 0, TX_S_CANCELLED, E_INVALIDARG
 * or a failure. */
TELVEX_API int32_t TX_Ctr_EnumKeys(TX_HANDLE controller, int32_t start, TX_EnumRecordProc callback,
                                   void* user, int32_t bank);
/* Reads the clock; 0, E_INVALIDARG or a request failure. */
TELVEX_API int32_t TX_Ctr_GetClock(TX_HANDLE controller, TX_CtrClock* clock);
/* Sets the clock; E_INVALIDARG for any date or time field out of range. */
TELVEX_API int32_t TX_Ctr_SetClock(TX_HANDLE controller, const TX_CtrClock* clock);
/* Number of the last key presented; 0, E_INVALIDARG or a request failure. */
TELVEX_API int32_t TX_Ctr_ReadLastKeyNum(TX_HANDLE controller, TX_KeyNum* key);
/* Clock, event indexes and last key in one request (each optional). */
TELVEX_API int32_t TX_Ctr_ReadRTCState(TX_HANDLE controller, TX_CtrClock* clock,
                                       int32_t* writeIndex, int32_t* readIndex, TX_KeyNum* key);
/* Switches emergency unlocking; E_NOINTERFACE without the feature. */
TELVEX_API int32_t TX_Ctr_EnableEmergencyUnlocking(TX_HANDLE controller, TX_BOOL on);
/* Whether emergency unlocking is on; E_NOINTERFACE without the feature. */
TELVEX_API int32_t TX_Ctr_IsEmergencyUnlockingEnabled(TX_HANDLE controller, TX_BOOL* on);
/* Event write and read indexes (each optional); an invalid pointer asked for is given as 0 and
 * reset to 0 on the controller (only it). */
TELVEX_API int32_t TX_Ctr_ReadEventIdxs(TX_HANDLE controller, int32_t* writeIndex,
                                        int32_t* readIndex);
/* Writes the write (mask 1), read (2) or both (3) event indexes, each below the event capacity;
 * 0, E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_WriteEventIdxs(TX_HANDLE controller, uint32_t mask, int32_t writeIndex,
                                         int32_t readIndex);
/* Reads count event records from an index (not wrapping at the ring's end); 0, TX_S_CANCELLED,
 * E_INVALIDARG or a failure. */
TELVEX_API int32_t TX_Ctr_ReadEvents(TX_HANDLE controller, int32_t start, TX_CtrEvent* events,
                                     int32_t count, TX_ProgressProc progress, void* user);
/* Hands events along the ring to the callback: start -1 the read index, count -1 up to the
 * write index, 0x7FFFFFFF the whole ring; 0, TX_S_CANCELLED, E_INVALIDARG, TX_E_BAD_ANSWER (no
 * ring) or a failure. */
TELVEX_API int32_t TX_Ctr_EnumEvents(TX_HANDLE controller, int32_t start, int32_t count,
                                     TX_EnumRecordProc callback, void* user);
/* Time, direction, key index (-1: none) and bank of a pass event (each optional); 0 or
 * E_INVALIDARG. */
TELVEX_API int32_t TX_Ctr_DecodePassEvent(TX_HANDLE controller, const uint8_t* event,
                                          uint8_t* time5, int32_t* direction, int32_t* keyIndex,
                                          int32_t* bank);
/* Time, sub-event and flags of a power controller event (each optional); 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_Ctr_DecodeEcEvent(TX_HANDLE controller, const uint8_t* event, uint8_t* time5,
                                        int32_t* subEvent, int32_t* flags);
/* The number of an unknown key; 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_Ctr_DecodeUnkKeyEvent(TX_HANDLE controller, const uint8_t* event,
                                            TX_KeyNum* key);
/* Time, sub-event and flags of a fire event (each optional); 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_Ctr_DecodeFireEvent(TX_HANDLE controller, const uint8_t* event,
                                          uint8_t* time5, int32_t* subEvent, int32_t* flags);
/* Time, sub-event and flags of a security event (each optional); 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_Ctr_DecodeSecurEvent(TX_HANDLE controller, const uint8_t* event,
                                           uint8_t* time5, int32_t* subEvent, int32_t* flags);
/* Time, mode and source of a mode event (each optional); 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_Ctr_DecodeModeEvent(TX_HANDLE controller, const uint8_t* event,
                                          uint8_t* time5, int32_t* mode, int32_t* source);
/* Time, mode, sub-event and flags of a hotel event (each optional; no handle, no initialization
 * needed); 0 or E_INVALIDARG. */
TELVEX_API int32_t TX_DecodeHotelEvent(const uint8_t* event, uint8_t* time5, int32_t* mode,
                                       int32_t* subEvent, int32_t* flags);
/* Fire mode on or off; model 5 only, else E_NOINTERFACE. */
TELVEX_API int32_t TX_Ctr_SetFireMode(TX_HANDLE controller, TX_BOOL on);
/* Fire mode state bytes (each output optional); model 5 only. */
TELVEX_API int32_t TX_Ctr_GetFireInfo(TX_HANDLE controller, int32_t* v0, int32_t* v1, int32_t* v2,
                                      int32_t* v3);
/* Fire configuration; model 5 only. */
TELVEX_API int32_t TX_Ctr_SetFireConfig(TX_HANDLE controller, int32_t first, int32_t second,
                                        int32_t* out0, int32_t* out1);
/* Security mode (1 to 256); model 5 only; E_INVALIDARG for another mode. */
TELVEX_API int32_t TX_Ctr_SetSecurMode(TX_HANDLE controller, int32_t mode);
/* Security state bytes (each output optional); model 5 only. */
TELVEX_API int32_t TX_Ctr_GetSecurInfo(TX_HANDLE controller, int32_t* v0, int32_t* v1, int32_t* v2);
/* Security configuration; model 5 only. */
TELVEX_API int32_t TX_Ctr_SetSecurConfig(TX_HANDLE controller, int32_t first, int32_t second,
                                         int32_t* out0);
/* Controller mode (1 to 256); 0, E_INVALIDARG or a request failure. */
TELVEX_API int32_t TX_Ctr_SetCtrMode(TX_HANDLE controller, int32_t mode);
/* Controller mode (1 based) and flags; 0 or a request failure (an answer without its byte is
 * TX_E_BAD_ANSWER). */
TELVEX_API int32_t TX_Ctr_GetCtrModeInfo(TX_HANDLE controller, int32_t* mode, int32_t* flags);
/* Power configuration block; model 2 with power only (E_NOINTERFACE). */
TELVEX_API int32_t TX_Ctr_ReadElectroConfig(TX_HANDLE controller, TX_CtrElectroConfig* config);
/* Writes the power configuration (full or settings only); model 2 with power. */
TELVEX_API int32_t TX_Ctr_WriteElectroConfig(TX_HANDLE controller,
                                             const TX_CtrElectroConfig* config, TX_BOOL full);
/* Three power state bytes; model 2 with power only. */
TELVEX_API int32_t TX_Ctr_GetElectroState(TX_HANDLE controller, TX_CtrElectroState* state);
/* Switches the electric power output; model 2 with power only (E_NOINTERFACE). */
TELVEX_API int32_t TX_Ctr_SetElectroPower(TX_HANDLE controller, TX_BOOL on);

#ifdef __cplusplus
}
#endif
#endif
