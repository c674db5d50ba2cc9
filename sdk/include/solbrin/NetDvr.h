// Solbrin: the device library's exported interface.
//
// Every export is a plain C function. 32-bit values of the interface are
// int32_t or uint32_t; values that carry a pointer are pointer-sized.
// Handles are positive 32-bit ids that name a live record of one kind.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(SOLBRIN_BUILD)
#define SOLBRIN_API __attribute__((visibility("default")))
#else
#define SOLBRIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Unsolicited events: message code (0x8013 to 0x8017), two values and a
// pointer to a record (or null).
//
// Every callback runs on one thread of the library, the event dispatcher,
// one at a time and in the order the events arose. The record it points to
// is the dispatcher's own copy, taken when the event arose, and valid only
// during the call: copy what you keep. A slow callback delays later
// callbacks only, never the library's network threads, so a callback may
// call back into the library (log in or out, send commands); it must not
// call NET_DVR_Init or NET_DVR_Cleanup. Once NET_DVR_Cleanup has returned no
// callback runs; events that had not been delivered by then are dropped.
typedef void (*ExceptionCallback)(uint32_t message, int32_t value1, int32_t value2, void* data);

// Messages of the exception callback.
#define MSG_DVR_LINK_LOST 0x8013  // (login handle, login handle, null): nothing arrived for the liveness time
#define MSG_DVR_STATUS 0x8014     // (login handle, login handle, NET_DVR_STATUS_SIZE bytes): a status arrived
#define MSG_DEVICE_FOUND 0x8015   // (0, 0, DeviceFoundInfo): an announcement, or a peer's first status with an id
#define MSG_SERVER_LINK 0x8016    // (0, 0, ServerLinkState): the relay-server link changed
#define MSG_SERVER_NOTICE 0x8017  // (0, 0, online-list payload): the relay server's online list

// The status record of MSG_DVR_STATUS: the payload of the recorder's latest
// status packet (its bytes from offset 6); bytes the latest packet did not
// carry keep what earlier ones brought. Bytes 0-3: alarm-input bits
// (little-endian, bit i = input i + 1); bytes 4-6: alarm state bytes; bytes
// 8-135: the GPS sentence ("$GPRMC,...", zero-padded).
#define NET_DVR_STATUS_SIZE 256

// The record of MSG_SERVER_NOTICE: the online-list packet's payload (a
// 16-bit count at byte 0, entries of 8 bytes from byte 58), zero-padded to
// this size.
#define NET_DVR_NOTICE_SIZE 2048

// A recorder or viewer that made itself known (MSG_DEVICE_FOUND), 44 bytes,
// every unnamed byte zero.
typedef struct DeviceFoundInfo {
  uint8_t deviceId[6];   // an announcement's id ends at its first zero byte (the rest zero)
  uint8_t reserved1[2];
  uint32_t ip;           // IPv4 address, network byte order
  uint8_t reserved2[4];
  uint16_t port;         // UDP port
  uint8_t reserved3[6];
  char name[16];         // not terminated when 16 long
  int32_t kind;          // 1 recorder, 2 viewer (always 1 for an announcement)
} DeviceFoundInfo;

// The relay-server link state (MSG_SERVER_LINK), 260 bytes.
typedef struct ServerLinkState {
  char serverName[256];
  int32_t state;  // 1 (re)established, 0 lost
} ServerLinkState;

// ---- Library frame -------------------------------------------------------
SOLBRIN_API int32_t NET_DVR_Init(void);
SOLBRIN_API int32_t NET_DVR_Cleanup(void);
SOLBRIN_API const char* NET_DVR_Get_VersionNumber(void);
SOLBRIN_API int32_t NET_DVR_SetDVRMessageCallBack(int32_t ignored1, int32_t ignored2);
SOLBRIN_API int32_t NET_DVR_SetExceptionCallBack_V30(int32_t ignored1, int32_t ignored2,
                                                     ExceptionCallback callback, void* ignored3);
SOLBRIN_API int32_t NET_DVR_SetPortNumber(int32_t port);
SOLBRIN_API int32_t NET_DVR_GetLastError(void);
SOLBRIN_API int32_t NET_DVR_SetConnectTime(uint32_t ignored, uint32_t tries);
SOLBRIN_API int32_t NET_DVR_SetReconnect(uint32_t ignored, int32_t flag);
SOLBRIN_API const char* NET_DVR_GetErrorMsg(const int32_t* code);

// ---- Discovery ---------------------------------------------------------------

// Broadcasts the LAN discovery command on the library's port; recorders that
// hear it announce themselves (MSG_DEVICE_FOUND). Always 1.
SOLBRIN_API int32_t NET_DVR_Refresh(void);

// ---- Record files ----------------------------------------------------------

// The decoded record header, 111 bytes without padding (callers may pass a
// zeroed buffer of 112 bytes). Times are seconds since 1970 broken down with
// UTC rules: the recorder's local date and time.
typedef struct __attribute__((packed)) RecordHeaderInfo {
  int32_t streamCount;   // video streams of a multi-stream record, 0 for one
  int32_t standard;      // 0 or 1
  int32_t videoSystem;   // 0: 29.97 frames per second base, 1: 25
  float frameRate;       // frames per second
  int32_t protection;    // 1: the record has a password and enciphered key frames
  int32_t start[6];      // year, month, day, hour, minute, second
  int32_t end[6];
  uint8_t fileType;
  uint8_t channelMask;
  uint8_t data[16];      // bus number text
  uint8_t endFlag;       // 0: no end time
  uint8_t checkRect[24]; // mark rectangles
} RecordHeaderInfo;

// Text chunks of a record file: a record-info handle, or 0.
SOLBRIN_API int32_t NET_DVR_RecordInfoOpen(const char* path);
// 1 with the header decoded into *info, 0 for an unreadable or invalid header.
SOLBRIN_API int32_t NET_DVR_RecordInfoHeader(const char* path, RecordHeaderInfo* info);
// Stores 24 bytes of mark rectangles in the header: 1 written, 0 otherwise.
SOLBRIN_API int32_t NET_DVR_RecordCheckRect(const char* path, const uint8_t* rect);
// 1 when the record is protected and its password is these 8 bytes (as
// typed, zero-padded), else 0.
SOLBRIN_API int32_t NET_DVR_RecordCheckPassword(const char* path, const char* password);
// Copies the next text chunk (id, size and data): its length; 0 at the end
// (the next call starts again); -1 for a bad handle, a read failure or a
// chunk that does not fit the buffer.
SOLBRIN_API int32_t NET_DVR_RecordInfoTxtData(int32_t handle, uint8_t* buffer, int32_t length);
SOLBRIN_API void NET_DVR_RecordInfoClose(int32_t handle);
// ---- Logins ----------------------------------------------------------------

// What a recorder tells about itself at login (72 bytes, filled by a
// successful login when the caller passes one).
typedef struct DvrDeviceInfo {
  char serial[48];      // serial text
  uint8_t counts[6];    // counts[4] is the channel count
  uint8_t reserved[2];  // not written by a login
  char name[16];        // the recorder's name (not terminated when 16 long)
} DvrDeviceInfo;

// Logs in to the recorder at a dotted IPv4 address on the library's own
// port (`port` is not used); `flag` (its low byte) goes to the recorder as
// the caller composed it. The login handle, or -1 with the last error set.
SOLBRIN_API int32_t NET_DVR_Login(const char* address, int32_t port, const char* user, const char* password,
                                  DvrDeviceInfo* info, int32_t flag);
// Logs in to a recorder known by its 6-byte id through the relay server.
// No relay server is ever connected: -1 with last error 15.
SOLBRIN_API int32_t NET_DVR_Login_P2P(const uint8_t* device_id, const char* user, const char* password,
                                      DvrDeviceInfo* info, int32_t flag);
// Registers recorder ids (6 bytes each) with the relay server, so that it
// tells their online state. 0 registered; -1 otherwise. No relay server is
// ever connected: always -1, the last error unchanged.
SOLBRIN_API int32_t NET_DVR_Add_Dvr_list(const uint8_t (*ids)[6], int32_t count);
// A login handle for a local or mapped record folder; 0 with last error 1
// when none can be made.
SOLBRIN_API int32_t NET_DVR_Login_Path(const char* path);
// Logs out and frees the handle. Always 1 (an invalid handle sets last
// error 10).
SOLBRIN_API int32_t NET_DVR_Logout(int32_t handle);

// ---- Live view -------------------------------------------------------------

// What NET_DVR_RealPlay shows.
typedef struct ClientInfo {
  int32_t channel;   // 1-based
  uint32_t linkMode; // only the low 15 bits count: 3 RTSP, anything else the recorder's own stream
  uintptr_t window;  // the SolWindowHandle under which the owner registered its video target
} ClientInfo;

// Data types of the live data callback.
#define REAL_DATA_VIDEO 4  // one reassembled frame of the recorder's stream (H.264 access unit)
#define REAL_DATA_AUDIO 5

// The live data callback: (live-view handle, data type, the frame's bytes,
// their length, the user value given with the callback). It runs on the
// live view's stream reader thread for every frame before the frame is
// decoded; the bytes are valid only during the call. It must not stop the
// live view it reports.
typedef void (*RealDataCallback)(int32_t realHandle, int32_t dataType, const uint8_t* buffer, int32_t length,
                                 intptr_t user);

// Opens a live view of a channel of a logged-in recorder into the window's
// video target: the live-view handle, or 0 (last error 7 for a channel
// outside 1 to the channel count, 10 for an invalid login handle, as the
// exchange set it when the recorder refuses or does not answer the start,
// 1 when the player cannot be built). A channel already open gives its
// handle again and sends nothing. The three further values are not used.
SOLBRIN_API int32_t NET_DVR_RealPlay(int32_t login, const ClientInfo* info, intptr_t unused1, intptr_t unused2,
                                     intptr_t unused3);
// Closes a live view (own stream: the stop command goes without waiting for
// an answer). An invalid handle is ignored.
SOLBRIN_API void NET_DVR_StopRealPlay(int32_t realHandle);
// Makes the live view's sound the one heard: 0, or -1 (no sound, an
// invalid handle, a view without sound).
SOLBRIN_API int32_t NET_DVR_RealPlay_ConnectAudio(int32_t realHandle);
// Own-stream views only: the data callback (null removes it); after the
// call returns, a callback set before is not called again. 1, or 0.
SOLBRIN_API int32_t NET_DVR_SetRealDataCallBack(int32_t realHandle, RealDataCallback callback, intptr_t user);
// Writes the picture decoded last as a 24-bit BMP file. 1, or 0 (no picture
// yet, an invalid handle, a path of 260 characters or more, a failed write).
SOLBRIN_API int32_t NET_DVR_CapturePicture(int32_t realHandle, const char* path);
// The same as a JPEG file (quality 80), for the open live view of a
// 0-based channel of a login.
SOLBRIN_API int32_t NET_DVR_CaptureJPEGPicture(int32_t login, int32_t channel, intptr_t unused, const char* path);
// Motion-zone values of the display of the open live view of a 0-based
// channel. 1 when the display took them, else 0 (FillMDZoneRect always 0).
SOLBRIN_API int32_t NET_DVR_DrawMotionZone(int32_t login, int32_t channel, int32_t value1, int32_t value2);
SOLBRIN_API int32_t NET_DVR_FillMotionZone(int32_t login, int32_t channel, int32_t value);
SOLBRIN_API int32_t NET_DVR_FillMDZoneRect(int32_t login, int32_t channel, int32_t value1, int32_t value2,
                                           int32_t value3, int32_t value4, int32_t value5);
// The next display opened on this window shows its pictures mirrored left to
// right (once). Always 1.
SOLBRIN_API int32_t NET_DVR_SetFlipWnd(uintptr_t window);

// ---- PTZ -------------------------------------------------------------------

// Steers the camera on a 1-based channel of a logged-in recorder: the
// library builds the camera's frame for the command (protocol 0 Pelco-D,
// 1 Pelco-P; commands 2, 8, 9, 11-16, 21-24, 39; stop not 0 sends the stop
// frame), with the channel as the camera address and the speed (1 to 63,
// anything else 50), and the recorder sends it on the camera's serial line
// at the baud rate (1200, 2400, 4800, 9600, 14400, 19200, 38400 or 57600).
// 1 when the recorder acknowledged it; 0 with last error 10 (invalid
// login), 7 (channel), 17 (baud rate), 19 (command), 18 (protocol), 5 (no
// answer in time) or 12 (an answer that does not echo the request); an
// answer too short to be one leaves the last error as it was.
SOLBRIN_API int32_t NET_DVR_PTZControlWithSpeed_Other(int32_t login, int32_t channel, int32_t command,
                                                      int32_t stop, int32_t speed, int32_t protocol, int32_t baud);

#ifdef __cplusplus
}
static_assert(sizeof(DvrDeviceInfo) == 72, "DvrDeviceInfo is 72 bytes");
static_assert(sizeof(DeviceFoundInfo) == 44 && offsetof(DeviceFoundInfo, ip) == 8 &&
                  offsetof(DeviceFoundInfo, port) == 16 && offsetof(DeviceFoundInfo, name) == 24 &&
                  offsetof(DeviceFoundInfo, kind) == 40,
              "DeviceFoundInfo is 44 bytes");
static_assert(sizeof(ServerLinkState) == 260, "ServerLinkState is 260 bytes");
static_assert(offsetof(ClientInfo, window) == 8, "ClientInfo: channel, link mode, window");
#endif
