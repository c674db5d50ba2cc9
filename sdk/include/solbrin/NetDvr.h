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

// ---- Last error codes (NET_DVR_GetLastError) ------------------------------
// The last error is one process-wide value that only failures overwrite:
// read it right after the call that failed. Codes 3, 6, 9, 11, 13 and 14
// are not used.
#define NET_DVR_ERR_NONE 0                 // no failure yet
#define NET_DVR_ERR_GENERAL 1              // general failure (allocation, text too long, login refused with reason 1 or 2, short answer, ...)
#define NET_DVR_ERR_THREAD_START 2         // a thread of a login could not be started
#define NET_DVR_ERR_RELAY_SEND 4           // a packet could not be sent to the relay server
#define NET_DVR_ERR_TIMEOUT 5              // no answer in time
#define NET_DVR_ERR_CHANNEL 7              // channel out of range
#define NET_DVR_ERR_REFUSED 8              // login refused by the recorder (reason 3)
#define NET_DVR_ERR_INVALID_LOGIN 10       // invalid login handle
#define NET_DVR_ERR_BAD_PACKET 12          // bad or unacknowledged packet
#define NET_DVR_ERR_RELAY_NOT_CONNECTED 15 // relay server not connected
#define NET_DVR_ERR_RELAY_ADDRESS 16       // the relay server could not give the recorder's address
#define NET_DVR_ERR_PTZ_SERIAL_SPEED 17    // PTZ serial speed not supported
#define NET_DVR_ERR_PTZ_PROTOCOL 18        // PTZ protocol not supported
#define NET_DVR_ERR_PTZ_COMMAND 19         // PTZ command not supported by the protocol
#define NET_DVR_ERR_TOO_MANY_IDS 20        // more than 128 recorder ids in one registration
#define NET_DVR_ERR_LAST 20                // the highest code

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

// ---- Record integrity check --------------------------------------------------

// A stretch of a record file whose check value does not match. Offsets are
// the file positions read up to (in blocks of 2048 bytes, not exact chunk
// boundaries) when the previous text chunk (for the first text chunk: the
// movie list's position) and the current one were reached; frames count the
// video chunks of all video streams from the file's start.
typedef struct CheckRange {
  uint32_t startOffset;
  uint32_t endOffset;
  uint32_t firstFrame;  // video chunks before the previous text chunk
  uint32_t lastFrame;   // video chunks before the current text chunk
} CheckRange;

// Reports of the check callback: (kind, check handle, value).
#define CHECK_REPORT_ENDED 0      // last report; value 1 when a mismatch was reported, else 0
#define CHECK_REPORT_TOO_LARGE 1  // a chunk larger than 524288 bytes (value -1); the check ends
#define CHECK_REPORT_MISMATCH 2   // value: a const CheckRange*, valid until the handle is closed
#define CHECK_REPORT_PROGRESS 3   // value: the percentage read (0 to 100), each time it grows

// Runs on the check's own thread: copy what you keep beyond the handle's
// close and post it to your own thread. It may close its handle.
typedef void (*RecordCheckCallback)(int32_t kind, int32_t checkHandle, intptr_t value);

// Checks a record file in a worker thread: a check handle, or 0 when the
// file cannot be opened as a record file. The callback (may be null) gets
// the reports. Close every handle, also after CHECK_REPORT_ENDED.
SOLBRIN_API int32_t NET_DVR_CheckAviFile(const char* path, RecordCheckCallback callback);
// Stops the check (it still reports CHECK_REPORT_ENDED) and frees the handle.
SOLBRIN_API void NET_DVR_CloseCheckAviFile(int32_t checkHandle);

// ---- Record search ---------------------------------------------------------

// Results of the "next" calls of the record search and the log reader.
#define NET_DVR_FIND_ITEM 1000   // an item was copied
#define NET_DVR_FIND_END 1003    // no more items (and every later call)
// -1: an invalid handle or destination.

// A date that holds recordings.
typedef struct RecordDateEntry {
  int32_t year;
  int32_t month;
  int32_t day;
} RecordDateEntry;

// One record file found by a record search, 368 bytes.
typedef struct FileFindRecord {
  char path[260];     // the file's full path, in the form of the searched folder
  int32_t start[6];   // year, month, day, hour, minute, second (the recorder's local time)
  int32_t end[6];
  uint32_t fileSize;  // low 32 bits
  char busNumber[32]; // not terminated when 32 long
  int32_t multiStream;
  int32_t standard;
  int32_t videoSystem;  // 0: 29.97 frames per second base, 1: 25
  float frameRate;
  int32_t protection;
  uint8_t fileType;
  uint8_t channelMask;
  uint8_t streamCount;
  uint8_t reserved;
} FileFindRecord;

// What a record search lists (96 bytes): the records that overlap the
// time range (the recorder's local time, converted with the local-time
// rules: fields out of range are normalised, day 0 is the last day of the
// month before).
typedef struct FileFindCond {
  int32_t fileType;      // 1 to 4 (the first digit of the record name); anything else: any type
  int32_t standard;      // 1: only records whose `standard` flag is 1
  uint8_t reserved[40];  // not read
  int32_t start[6];      // year, month (1 to 12), day, hour, minute, second
  int32_t end[6];
} FileFindCond;

// What a date search lists: kind 1 the dates of the "alarm" folder, any
// other kind those of the whole tree. Callers may pass a longer zeroed
// buffer.
typedef struct FindDateCond {
  int32_t unused;
  int32_t kind;
} FindDateCond;

// A moment (the recorder's local time) whose record NET_DVR_FindFileByTime
// looks for.
typedef struct FileFindTimeCond {
  int32_t unused;
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
} FileFindTimeCond;

// The record that holds the moment (264 bytes).
typedef struct FileFindTimeResult {
  char path[260];  // the record file's full path, zero-terminated
  int32_t offset;  // seconds from 5 s before the record's start to the moment
} FileFindTimeResult;

// Searches a login's folders (a record folder's root, or the recorder's
// share) for the records that overlap the condition's range, within the
// call: a search handle (read it with NET_DVR_FindNextFile_V30, free it
// with NET_DVR_FindClose_V30); -1 for an invalid login handle (no last
// error), a null condition, a folder that cannot be reached or a search
// that cannot be made (no memory, every search handle in use).
SOLBRIN_API int32_t NET_DVR_FindFile_V30(int32_t login, const FileFindCond* cond);
// The next record of a record search (oldest start first): NET_DVR_FIND_ITEM,
// NET_DVR_FIND_END or -1.
SOLBRIN_API int32_t NET_DVR_FindNextFile_V30(int32_t searchHandle, FileFindRecord* record);
SOLBRIN_API void NET_DVR_FindClose_V30(int32_t searchHandle);
// Lists, within the call, the dates that hold recordings in a login's
// folders (a null condition counts as kind 0): a date-search handle (read
// it with NET_DVR_FindNextDate, free it with NET_DVR_FindDateClose); -1 for
// an invalid login handle (no last error), a folder that cannot be reached
// or a search that cannot be made (a folder path of more than 260
// characters, no memory, every date-search handle in use).
SOLBRIN_API int32_t NET_DVR_FindDate(int32_t login, const FindDateCond* cond);
// The next date of a date search (newest first): NET_DVR_FIND_ITEM,
// NET_DVR_FIND_END or -1.
SOLBRIN_API int32_t NET_DVR_FindNextDate(int32_t dateHandle, RecordDateEntry* date);
SOLBRIN_API void NET_DVR_FindDateClose(int32_t dateHandle);

// Looks for the record that holds a moment in a login's "alarm" folder,
// then its "video" folder, then its root, in the hour folders
// ("YYYYMMDDhh") of the moment's hour and the hour before: a record holds
// the moment from 5 s before its start to its end; of several, the one
// that starts latest. 1 with the result filled; 0 when none holds it, for
// an invalid login handle or a folder that cannot be reached (the result
// untouched).
SOLBRIN_API int32_t NET_DVR_FindFileByTime(int32_t login, const FileFindTimeCond* cond, FileFindTimeResult* result);

// ---- File fetch and folder copy --------------------------------------------

// A login's recorder log: its path ("\\a.b.c.d\share\dvr.log", or
// "dvr.log" in a record folder's root) zero-filled to `capacity` (no
// terminator when the path fills it). 0, or -1 (nothing written) for an
// invalid login handle (last error 10), a null buffer, a capacity not above
// 0 or below the path's length.
SOLBRIN_API int32_t NET_DVR_GetLogFileName(int32_t login, char* buffer, int32_t capacity);

// Fetches one record file of a login (remote path: a path on the
// recorder's share, or in a record folder's tree) to a local path. A
// recorder is first asked to prepare the file (its name and times); a
// record folder's file is fetched at once. The option record (16 bytes:
// u32 decipher flag, the 8-byte record password, u32 encipher-first flag;
// null: all 0) may make the fetch decipher a protected record. A fetch
// handle (poll NET_DVR_GetDownloadPos, free with NET_DVR_StopGetFile), or
// -1: an invalid login handle (last error 10), no answer (5), a refusal,
// a path of more than 260 characters; 0 when memory runs out.
SOLBRIN_API int32_t NET_DVR_GetFileByName_V30(int32_t login, const char* remotePath, const char* localPath,
                                              const uint8_t* option);
// The same without deciphering.
SOLBRIN_API int32_t NET_DVR_GetFileByName(int32_t login, const char* remotePath, const char* localPath);

// A fetch writes to a partial file (the local path with ".ub" appended)
// and moves it onto the local path once the whole file is written: a
// local path holds only a complete fetch.
// A fetch's progress in percent (0 to 100, 100 once the file is complete at
// its local path); NET_DVR_DOWNLOAD_FAILED when the fetch failed (the
// source could not be read, the destination not written, a deciphered
// chunk was too large: nothing is left at the local path); -1 for an
// invalid handle.
#define NET_DVR_DOWNLOAD_FAILED (-2)
SOLBRIN_API int32_t NET_DVR_GetDownloadPos(int32_t fetchHandle);
// Stops the fetch and frees the handle (a fetch stopped before it was
// complete leaves nothing at the local path).
SOLBRIN_API void NET_DVR_StopGetFile(int32_t fetchHandle);

// Does nothing. Always 0.
SOLBRIN_API int32_t NET_DVR_CopyFile(intptr_t ignored1, intptr_t ignored2);

// The state of a folder copy.
typedef struct TreeCopyStatus {
  int32_t done;             // 1 once the whole tree was walked without a stop
  const char* currentPath;  // destination of the file copied last; valid until the
                            // next status call on the handle or its stop
  int32_t percent;          // that file's percentage; once done, NET_DVR_COPY_FAILED
                            // when something could not be copied
} TreeCopyStatus;

// Copies a login's record folders (the recorder's share, or a record
// folder's root) into a destination folder, in a worker: a folder-copy
// handle (poll NET_DVR_CopyTreeStatus, free with NET_DVR_StopCopyTree); 0
// when the source cannot be reached or the copy cannot start; -1 for an
// invalid login handle (last error 10). A file goes to "<name>.ub" first and
// gets its name when complete. A copy that could not copy everything (a
// folder that cannot be listed or made, a file that cannot be read, written
// or moved onto its name) goes on with the rest and ends done with the
// percentage NET_DVR_COPY_FAILED; the partial files it leaves are resumed by
// the next copy. Names the source lists that are not plain names (".", "..",
// a separator, an absolute name) are passed over: nothing is written outside
// the destination.
SOLBRIN_API int32_t NET_DVR_CopyTree(int32_t login, const char* destination);
// 1 with the status filled, 0 (status unchanged) for an invalid handle.
SOLBRIN_API int32_t NET_DVR_CopyTreeStatus(int32_t copyHandle, TreeCopyStatus* status);
// Stops the copy (the file being copied keeps its partial file, "<name>.ub",
// from which the next copy resumes) and frees the handle.
SOLBRIN_API void NET_DVR_StopCopyTree(int32_t copyHandle);

// ---- Record copies -----------------------------------------------------------

// The stretch of a record file NET_DVR_CopyAviFile copies, in milliseconds
// from the file's start; {0, 0} copies the file byte for byte. An end of 0
// copies to the file's end; a negative start copies the whole file packet by
// packet.
typedef struct CopyAviRange {
  int32_t start;
  int32_t end;
} CopyAviRange;

// What a copy by time copies (40 bytes): the records of one day whose file
// type (the first digit of the record name) is `channel`, from the start
// to the end time (the recorder's local time).
typedef struct CopyByTimeCond {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t channel;  // 1-based
  int32_t startHour;
  int32_t startMinute;
  int32_t startSecond;
  int32_t endHour;
  int32_t endMinute;
  int32_t endSecond;
} CopyByTimeCond;

// The progress of a record copy (NET_DVR_GetCopyProgress,
// NET_DVR_GetCopyAviFileByTimeProgress): 0 to 99 while it runs; 100 once it
// has ended complete (every output file written and in place);
// NET_DVR_COPY_FAILED once it has ended without completing (a source that
// cannot be read to its end, an output that cannot be written, ...):
// nothing is left under an output file's name, of a copy by time none of
// its files; -1 for an invalid handle. A copy runs until its progress is 100
// or NET_DVR_COPY_FAILED; stop every handle, also then.
//
// Output files are written under a temporary name (the name with ".part"
// appended) and get their name only when the copy is complete (the files of
// a copy by time all together), so a file of the destination's name is
// always a whole record file of a complete copy; a stopped copy removes its
// unfinished file (a copy by time keeps the files it had finished, named as
// below). Once 3 GiB of packets went into one output file of
// a copy by time, the copy goes on in a further file behind the next text
// chunk (or the current record's end): the second is named with "_01"
// before the extension ("out.avi", "out_01.avi", "out_02.avi", ...).
#define NET_DVR_COPY_FAILED (-2)

// Copies a record file in a worker thread: byte for byte for the range
// {0, 0}, else the range packet by packet into a new record file whose
// header's start and end are moved to the range. A file-copy handle, or 0
// (a null argument, a path of 260 characters or more, no thread).
SOLBRIN_API int32_t NET_DVR_CopyAviFile(const char* source, const char* destination, const CopyAviRange* range);
SOLBRIN_API int32_t NET_DVR_GetCopyProgress(int32_t copyHandle);
// Stops the copy when it runs and frees the handle; an invalid handle is
// refused without effect.
SOLBRIN_API void NET_DVR_StopCopyAviFile(int32_t copyHandle);
// The same for the handles of a copy by time.
SOLBRIN_API int32_t NET_DVR_GetCopyAviFileByTimeProgress(int32_t copyHandle);
SOLBRIN_API void NET_DVR_StopCopyAviFileByTime(int32_t copyHandle);
// Copies the records of a login's folders (the recorder's share, or a
// record folder's root) in the condition's range into `destination`, in a
// worker: a copy-by-time handle (poll NET_DVR_GetCopyAviFileByTimeProgress,
// free with NET_DVR_StopCopyAviFileByTime); 0 for an invalid login handle
// (last error 10), a source that cannot be reached, or a copy that cannot
// start.
SOLBRIN_API int32_t NET_DVR_CopyAviFileByTime(int32_t login, const char* destination, const CopyByTimeCond* cond);
// Writes a deciphered copy of a protected record file on the caller's
// thread: the header says "plain" and the key frames of the first video
// stream are deciphered. With flag 1 `password` holds the 8 bytes as typed
// and is enciphered in place with the record key first (the buffer then
// holds the form the record header stores); with any other flag it holds
// that form already. 1 when the copy is complete, 0 otherwise (no
// destination file is left then).
SOLBRIN_API int32_t NET_DVR_DecryptAviFile(const char* source, const char* destination, uint8_t* password,
                                           int32_t flag);

// ---- Recorder logs -----------------------------------------------------------

// One line of a recorder log.
typedef struct DvrLogEntry {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
  char kind[16];       // not terminated when 16 long
  char message[2048];  // zero-terminated (a line holds at most 2047 characters)
} DvrLogEntry;

// Opens a recorder log, plain text or enciphered: a log handle, or 0 (no
// such file, or an enciphered log whose byte sum does not match).
SOLBRIN_API int32_t NET_DVR_FindDVRLog(const char* path);
// The next well-formed line: NET_DVR_FIND_ITEM, NET_DVR_FIND_END or -1.
SOLBRIN_API int32_t NET_DVR_FindNextLog(int32_t logHandle, DvrLogEntry* entry);
SOLBRIN_API void NET_DVR_FindLogClose(int32_t logHandle);
// Copies the 16-byte vehicle id of an enciphered log (16 zero bytes for a
// plain one): 0, or -1 for an invalid handle or a size below 16.
SOLBRIN_API int32_t NET_DVR_GetCarId(int32_t logHandle, char* buffer, int32_t size);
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
// Would name the relay server; no relay server is ever connected, and the
// name is not kept. Always 0.
SOLBRIN_API int32_t NET_DVR_Add_Server(const char* serverName);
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
// Own-stream views only: saves every frame the view reads from then on,
// as it came (the H.264 data of each frame, one after the other, nothing
// added), into the file, created or emptied. Frames that come while the
// writer is behind by 16 frames are left out, so the file is always whole
// frames. 1, or 0 (an invalid handle, an RTSP view, a save that runs
// already, a path of 260 characters or more, a file that cannot be made).
// The value is not used.
SOLBRIN_API int32_t NET_DVR_SaveRealData_V30(int32_t realHandle, intptr_t unused, const char* path);
// Stops the view's save: 1 (also when none runs), or 0 for an invalid
// handle or an RTSP view, and 0 with last error 1 for a save whose writing
// failed (a full disk, a file that could not be written): that save wrote
// nothing from the failed frame on, and its file ends on the last frame
// written whole. Closing the view stops its save too.
SOLBRIN_API int32_t NET_DVR_StopSaveRealData(int32_t realHandle);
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

// ---- Playback ----------------------------------------------------------------

// How a record file is opened for playback (20 bytes).
typedef struct PlayBackOption {
  int32_t encrypted;      // 1: the record's key frames are enciphered with its password
  uint8_t password[8];    // the record password
  int32_t encipherFirst;  // 1: `password` is as typed and is enciphered with the record key
                          // first (the form the record header stores); otherwise it is that form
  int32_t startPosition;  // whole seconds from the file's start to begin at
} PlayBackOption;

// Plays a record file (a local path, a path in a record folder or on a
// recorder's share) into the window's video target, paced by its times:
// a playback handle, or -1 when the file cannot be opened as a record with
// video or sound (or the path is empty or longer than 259 characters). The
// login handle is not used; a null option counts as all zeros.
SOLBRIN_API int32_t NET_DVR_PlayBackByName(int32_t login, const char* path, uintptr_t window,
                                           const PlayBackOption* option);
// Stops the playback and frees the handle: 1, or 0 for an invalid handle.
SOLBRIN_API int32_t NET_DVR_StopPlayBack(int32_t playHandle);

// Control codes of NET_DVR_PlayBackControl (input, output; result).
#define PLAYBACK_PLAY 1             // back to normal play from a pause or another speed; 1 / 0
#define PLAYBACK_PAUSE 3            // pause, or one frame forward when paused; 1 / 0
#define PLAYBACK_PLAY_AGAIN 4       // as PLAYBACK_PLAY
#define PLAYBACK_FASTER 5           // input: the speed level (-4 slowest to 7 fastest, 0 normal); 1 / 0
#define PLAYBACK_SLOWER 6           // as PLAYBACK_FASTER
#define PLAYBACK_NORMAL 7           // as PLAYBACK_PLAY
#define PLAYBACK_STEP 8             // as PLAYBACK_PAUSE
#define PLAYBACK_SOUND_ON 9         // 1 / 0
#define PLAYBACK_SOUND_OFF 10       // 1 / 0
#define PLAYBACK_SEEK_PERCENT 12    // input: percent of the total length; 1 / 0
#define PLAYBACK_GET_PERCENT 13     // output: percent played (100 at the end, 0 when unknown); always 0
#define PLAYBACK_GET_PLAYED_MS 14   // output: ms played (0 when unknown); 2 at the end, 1, 0 when unknown
#define PLAYBACK_GET_TOTAL_MS 17    // output: the total length in ms (0 when unknown); always 1
#define PLAYBACK_SEEK_MS 26         // input: ms from the start, below the total length; 1 / 0
#define PLAYBACK_AUDIO_STREAM 27    // input: index of the audio stream to hear; 1 / 0
#define PLAYBACK_SCALE_MODE 28      // input: the display's scale mode; 1 / 0
// Steers a playback (codes above; the output may be null): the code's
// result; 0 for an invalid handle and any other code.
SOLBRIN_API int32_t NET_DVR_PlayBackControl(int32_t playHandle, int32_t code, int32_t input, int32_t* output);

// The play-data callback: (playback handle, data type 6 = a text record of
// the file, the reader's buffer, its capacity 2048, the bytes in it, 0).
// Each record comes when the picture of its time is shown (the record
// closes the stretch of video since the record before it; its time is that
// stretch's start), on the thread that shows the playback's pictures (a
// file without video: its reader thread, as each record is read). The
// buffer is valid only during the call.
typedef void (*PlayBackDataCallback)(intptr_t playHandle, int32_t type, uint8_t* buffer, int32_t capacity,
                                     int32_t length, int32_t reserved);
// Sets the play-data callback (null removes it); the callback receives the
// playback handle, the user value is not used. 1, or 0.
SOLBRIN_API int32_t NET_DVR_SetPlayDataCallBack(int32_t playHandle, PlayBackDataCallback callback, intptr_t user);
// Snapshots of the picture decoded last: BMP (24-bit) or JPEG (quality 80).
// 1, or 0 (an invalid handle, no picture yet, a path of 260 characters or
// more, a failed write).
SOLBRIN_API int32_t NET_DVR_PlayBackCaptureFile(int32_t playHandle, const char* path);
SOLBRIN_API int32_t NET_DVR_PlayBackCaptureJPEGFile(int32_t playHandle, const char* path);
// Mosaic zones drawn on every picture while flag is 1 (0 clears them):
// eight 32-bit words, four zones of four little-endian u16 (left, top,
// right, bottom). Always 1.
SOLBRIN_API int32_t NET_DVR_DrawRect(int32_t playHandle, const int32_t* rect, int32_t flag);
// Makes the playback's sound the one heard (a handle of 0: no sound is
// heard): 0, or -1 (no sound device, an invalid handle, a file without
// sound).
SOLBRIN_API int32_t NET_DVR_ConnectAudio(int32_t playHandle);
// No sound is heard any more (the value is not used): 0, or -1.
SOLBRIN_API int32_t NET_DVR_DisconnectAudio(int32_t unused);

// Decodes the first video stream of the file "player_test.avi" in the
// current folder (at most 251 pictures, not shown) and notes the count in
// the debug log. A check of the decoder; nothing calls it.
SOLBRIN_API void NET_DVR_Test(void);

// Up to four record files played at once.
#define NET_DVR_MULTI_PLAY 4
typedef struct MultiPlayRequest {
  uint32_t open[NET_DVR_MULTI_PLAY];  // 1: play this entry
  const char* paths[NET_DVR_MULTI_PLAY];
  uintptr_t windows[NET_DVR_MULTI_PLAY];
  PlayBackOption options[NET_DVR_MULTI_PLAY];
} MultiPlayRequest;
// Opens every entry asked for as NET_DVR_PlayBackByName does: the address
// of a block of four playback handles (0 for an entry not asked for), or -1
// when an entry cannot be opened (those opened before are stopped). Free
// the block with NET_DVR_StopPlayBackMultipleFile.
SOLBRIN_API intptr_t NET_DVR_PlayBackMultipleFile(const MultiPlayRequest* request);
// Stops every playback of a block (entries of 0 or -1 are passed over) and
// frees it; a value that is not a live block of NET_DVR_PlayBackMultipleFile
// is ignored.
SOLBRIN_API void NET_DVR_StopPlayBackMultipleFile(intptr_t block);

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

// PTZ by command: the recorder translates the command for the camera on a
// 1-based channel (the value, its one byte, goes with it: a preset number).
// 1 when the recorder did it; 0 with last error 10 (invalid login), 7
// (channel) or 5 (no answer in time); a refusal or an answer that does not
// echo the request leaves the last error as it was.
SOLBRIN_API int32_t NET_DVR_PTZPreset_Other(int32_t login, int32_t channel, int32_t command, int32_t value);
// The same for the channel of an open live view; `stop` not 0 stops the
// command. 0 also for an invalid live-view handle.
SOLBRIN_API int32_t NET_DVR_PTZControl(int32_t realHandle, int32_t command, int32_t stop);
// Does nothing: always 1.
SOLBRIN_API int32_t NET_DVR_PTZCruise_Other(int32_t ignored1, int32_t ignored2, int32_t ignored3, int32_t ignored4,
                                            int32_t ignored5, int32_t ignored6);

// ---- Configuration and device control ----------------------------------------
// Each call is one exchange with the recorder on the caller's thread and
// returns 1 when the recorder did it, else 0. Last errors: 10 an invalid
// login handle, 7 a channel out of range, 5 no answer in time; a refusal or
// an answer that does not echo the request leaves the last error as it was.

// The largest configuration record (bytes).
#define NET_DVR_CONFIG_MAX 2038

// Reads a configuration record (command code 0x8000 to 0x8019; channel 0,
// or the 0-based channel of the per-channel records) into `buffer`: its
// bytes as the recorder sent them, their count in *returned (may be null).
// 0 (nothing copied) also when the record is longer than `capacity`; last
// error 1 for a code above 0xFFFF or no buffer.
SOLBRIN_API int32_t NET_DVR_GetDVRConfig(int32_t login, uint32_t command, int32_t channel, void* buffer,
                                         int32_t capacity, int32_t* returned);
// Writes a configuration record (up to NET_DVR_CONFIG_MAX bytes, sent as
// they are), trying up to three times until the recorder acknowledges it.
// 0 without sending for a longer record (last error 1).
SOLBRIN_API int32_t NET_DVR_SetDVRConfig(int32_t login, uint32_t command, int32_t channel, const void* data,
                                         int32_t length);
// Starts or stops recording on a 1-based channel; the value (one byte) goes
// with the start.
SOLBRIN_API int32_t NET_DVR_StartDVRRecord(int32_t login, int32_t channel, int32_t value);
SOLBRIN_API int32_t NET_DVR_StopDVRRecord(int32_t login, int32_t channel);
// The four video effect values of a live view's channel, as the recorder
// orders them (each 0 to 255; null pointers are skipped). 0 also for an
// invalid live-view handle.
SOLBRIN_API int32_t NET_DVR_ClientGetVideoEffect(int32_t realHandle, int32_t* value1, int32_t* value2,
                                                 int32_t* value3, int32_t* value4);
// Sets them; each value must be 1 to 100, else nothing is sent (0).
SOLBRIN_API int32_t NET_DVR_ClientSetVideoEffect(int32_t realHandle, int32_t value1, int32_t value2,
                                                 int32_t value3, int32_t value4);
// Reboots the recorder, shuts it down, restarts its application. A recorder
// that goes down drops the link: the login's callback reports
// MSG_DVR_LINK_LOST once it has been silent for the liveness time.
SOLBRIN_API int32_t NET_DVR_RebootDVR(int32_t login);
SOLBRIN_API int32_t NET_DVR_ShutDownDVR(int32_t login);
SOLBRIN_API int32_t NET_DVR_RestartApplication(int32_t login);
// Runs a command text on the recorder's shell (cut to 256 bytes).
SOLBRIN_API int32_t NET_DVR_SystemCommand(int32_t login, const char* command);
// Adds an entry to the recorder's log: a kind text of up to 16 characters
// and the entry's text (cut to 256 bytes).
SOLBRIN_API int32_t NET_DVR_AddLog(int32_t login, const char* kind, const char* text);

// ---- Maintenance ------------------------------------------------------------------
// Files travel through the recorder's share. Results 0, or -1 for every
// failure (an invalid login handle sets last error 10, an answer too short
// to read 5; other failures leave it as it was).

// Exports the recorder's configuration into a local file (an enciphered
// container).
SOLBRIN_API int32_t NET_DVR_GetConfigFile(int32_t login, const char* path);
// Imports a configuration file made by NET_DVR_GetConfigFile: a file that
// is not such a container, or is cut short or damaged, is refused before
// anything reaches the recorder. Paths of more than 260 characters are
// refused.
SOLBRIN_API int32_t NET_DVR_SetConfigFile(int32_t login, const char* path);

// States of an upgrade.
#define NET_DVR_UPGRADE_DONE 1          // the recorder accepted the firmware
#define NET_DVR_UPGRADE_RUNNING 2       // copying, or waiting for the recorder
#define NET_DVR_UPGRADE_FAILED 3        // the copy failed, or the recorder refused or did not answer
#define NET_DVR_UPGRADE_SUM_MISMATCH 6  // the firmware's bytes do not add up to its header's sum

// Sends a firmware file to the recorder in a worker: an enciphered firmware
// file for the login's device type, or a plain file whose name ends in
// ".tar" (any case), copied unchanged. An upgrade handle (poll its state
// and progress, free it with NET_DVR_CloseUpgradeHandle), or -1 when the
// file cannot be read, is not a firmware of the login's device type, or
// the copy cannot start (nothing exists then).
SOLBRIN_API int32_t NET_DVR_Upgrade(int32_t login, const char* path);
// The state (NET_DVR_UPGRADE_*), or -1 for an invalid handle.
SOLBRIN_API int32_t NET_DVR_GetUpgradeState(int32_t upgradeHandle);
// The progress in percent: from 1 while the file is copied to 99, 100 once
// the recorder accepted it; -1 for an invalid handle.
SOLBRIN_API int32_t NET_DVR_GetUpgradeProgress(int32_t upgradeHandle);
// Stops the upgrade where it is (a copy, or the wait for the recorder) and
// frees the handle. Always 0.
SOLBRIN_API int32_t NET_DVR_CloseUpgradeHandle(int32_t upgradeHandle);

// States of a format.
#define NET_DVR_FORMAT_FAILED (-1)
#define NET_DVR_FORMAT_RUNNING 0
#define NET_DVR_FORMAT_DONE 1

// Has the recorder format a disk (its number as the recorder counts them)
// in a worker: a format handle (poll its state, free it with
// NET_DVR_Close_Format), or 0.
SOLBRIN_API int32_t NET_DVR_Format(int32_t login, uint16_t disk);
// The state (NET_DVR_FORMAT_*), or -1 for an invalid handle (-1 is also
// NET_DVR_FORMAT_FAILED).
SOLBRIN_API int32_t NET_DVR_GetFormatState(int32_t formatHandle);
// Stops waiting for the recorder and frees the handle. Always 0.
SOLBRIN_API int32_t NET_DVR_Close_Format(int32_t formatHandle);

// Copies the recorder's log ("dvr.log", then "dvrbak.log" when there is
// one; a record folder's from its root) into a local file, each in blocks of
// 2048 bytes (the last one padded with zeros): plain, or with `encipher` not
// 0 as an enciphered log container carrying the recorder's name (read with
// NET_DVR_FindDVRLog).
SOLBRIN_API int32_t NET_DVR_GetLogFile(int32_t login, const char* path, int32_t encipher);

#ifdef __cplusplus
}
static_assert(sizeof(DvrDeviceInfo) == 72, "DvrDeviceInfo is 72 bytes");
static_assert(sizeof(DeviceFoundInfo) == 44 && offsetof(DeviceFoundInfo, ip) == 8 &&
                  offsetof(DeviceFoundInfo, port) == 16 && offsetof(DeviceFoundInfo, name) == 24 &&
                  offsetof(DeviceFoundInfo, kind) == 40,
              "DeviceFoundInfo is 44 bytes");
static_assert(sizeof(ServerLinkState) == 260, "ServerLinkState is 260 bytes");
static_assert(offsetof(ClientInfo, window) == 8, "ClientInfo: channel, link mode, window");
static_assert(sizeof(CheckRange) == 16, "CheckRange: four u32");
static_assert(sizeof(CopyAviRange) == 8 && sizeof(CopyByTimeCond) == 40, "copy arguments: two and ten int32");
static_assert(sizeof(RecordDateEntry) == 12, "RecordDateEntry: year, month, day");
static_assert(sizeof(FileFindRecord) == 368 && offsetof(FileFindRecord, fileSize) == 308 &&
                  offsetof(FileFindRecord, busNumber) == 312 && offsetof(FileFindRecord, fileType) == 364,
              "FileFindRecord is 368 bytes");
static_assert(offsetof(DvrLogEntry, kind) == 24 && offsetof(DvrLogEntry, message) == 40, "DvrLogEntry layout");
static_assert(sizeof(FileFindCond) == 96 && offsetof(FileFindCond, start) == 48 && offsetof(FileFindCond, end) == 72,
              "FileFindCond is 96 bytes");
static_assert(sizeof(FileFindTimeCond) == 28 && sizeof(FileFindTimeResult) == 264, "find by time: 7 words, 264 bytes");
static_assert(sizeof(PlayBackOption) == 20 && offsetof(PlayBackOption, encipherFirst) == 12 &&
                  offsetof(PlayBackOption, startPosition) == 16,
              "PlayBackOption is 20 bytes");
#endif
