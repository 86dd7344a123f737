#pragma once
// JMUsbDll: the drive-bridge SDK.
//
// Every entry is a plain exported function with the __stdcall convention, exported under its
// undecorated name. Texts are narrow and NUL-terminated. A drive is named by its path, an entry
// of the caller's path table, passed in a 64-byte buffer. Entries return 1 (or non-zero) for
// success and 0 for failure unless their description says otherwise.
//
// Entries that the suite never calls exist so that a binding finds them; this library answers
// them with 0 ("not supported"): GetDriveList, JMChipRst, JMGetUsbId, AP_CreateHandle,
// AP_WriteCustomData, AP_ReadCustomData, AP_SendFingerprint, AP_ReceiveFingerprint,
// AP_GetDiskSize, AP_ModifyPartition, AP_EraseDisk, AP_CheckArea, AP_FingerPrintPowerControl.

#include <cstdint>

#define JMUSB_API __stdcall

#if defined(JMUSBDLL_BUILDING)
#define JMUSB_DECL extern "C" __declspec(dllexport)
#else
#define JMUSB_DECL extern "C"
#endif

namespace jmusb {
inline constexpr int kPathBytes = 64;           // one drive path
inline constexpr int kPathTableEntries = 256;   // capacity of a path table
inline constexpr int kLettersBytes = 26;        // drive-letter text
inline constexpr int kPasswordBytes = 32;       // one password field
inline constexpr int kPasswordBlockBytes = 64;  // current then new password field
inline constexpr int kStatusReplyBytes = 32;    // security status reply
inline constexpr int kProductTextBytes = 64;    // product, serial and vendor texts
inline constexpr int kRevisionTextBytes = 42;   // fourth product text: firmware revision
inline constexpr int kSecurityStatusClass = 3;  // the status class the suite reads

// Reply bytes of AP_GetSecurityStatus (class 3).
inline constexpr std::uint8_t kReplyPasswordSet = 0xFF;   // byte 2
inline constexpr std::uint8_t kReplyNoPassword = 0x00;    // byte 2
inline constexpr std::uint8_t kReplyUnlocked = 0xAA;      // byte 1
inline constexpr std::uint8_t kReplyLocked = 0x55;        // byte 1
}  // namespace jmusb

// The one list of the SDK's entries, in binding order.
// X(group, optional, ReturnType, Name, (parameters))
#define JMUSB_SDK_ENTRIES(X)                                                                                   \
    /* Version of the library: four bytes, major first. */                                                     \
    X(1, true, int, GetSDKVer, (unsigned char* version4))                                                      \
    X(1, false, int, GetDriveList, (char* list, int capacity))                                                 \
    /* Fills up to `capacity` 64-byte paths of attached drives; returns how many. */                           \
    X(1, false, int, GetUsbIdList, (char (*paths)[64], int capacity))                                          \
    X(2, false, int, JMChipRst, (const char* path))                                                            \
    /* Resets the bridge chip: the drive detaches now and attaches again a moment later. */                    \
    X(2, false, int, JMChipRstEx, (const char* path))                                                          \
    /* Writes the unit's drive letters (no colon) into a 26-byte buffer; 1 when it did. */                     \
    X(3, false, int, JMGetDiskLetterEx, (const char* path, char* letters26))                                   \
    X(3, false, int, JMGetUsbId, (const char* path, char* id64))                                               \
    X(4, false, int, AP_Login, (const char* path, const char* password32))                                     \
    X(4, false, int, AP_SetPwd, (const char* path, const char* password32))                                    \
    /* Class 3: reply byte 2 is 0x00 (no password) or 0xFF (set); byte 1 0xAA unlocked, 0x55 locked. */        \
    X(4, false, int, AP_GetSecurityStatus, (const char* path, int statusClass, unsigned char* reply32))        \
    X(4, false, int, AP_EraseSecurityInfo, (const char* path))                                                 \
    X(4, false, int, AP_EraseSecurityInfoSafeMode, (const char* path))                                         \
    X(4, false, int, AP_CreateHandle, (const char* path))                                                      \
    X(4, false, int, AP_WriteCustomData, (const char* path, const unsigned char* data, int length))            \
    X(4, false, int, AP_ReadCustomData, (const char* path, unsigned char* data, int length))                   \
    /* 64-byte block: the current password field, then the new one. */                                        \
    X(4, false, int, AP_ChangePwd, (const char* path, const char* block64))                                    \
    X(5, false, int, AP_SendFingerprint, (const char* path, const unsigned char* data, int length))            \
    X(5, false, int, AP_ReceiveFingerprint, (const char* path, unsigned char* data, int length))               \
    X(6, false, int, AP_GetDiskSize, (const char* path, unsigned long long* bytes))                            \
    X(6, false, int, AP_ModifyPartition, (const char* path, int mode))                                         \
    X(6, true, int, AP_EraseDisk, (const char* path))                                                          \
    /* Formats the disk unit's volume: file system, label, cluster size (0: default), quick (1). */            \
    X(7, false, int, AP_FormatDisk,                                                                            \
      (const char* path, const char* fileSystem, const char* label, int clusterSize, int quick))               \
    /* Writes a new partition table with one partition over the whole disk; mode 0. */                         \
    X(7, false, int, AP_DiskPartition, (const char* path, int mode))                                           \
    X(8, false, int, AP_CheckArea, (const char* path, int area))                                               \
    /* Product texts: product name (64), serial (64), vendor (64), firmware revision (42). */                  \
    X(9, false, int, AP_GetProductInfo,                                                                        \
      (const char* path, char* product64, char* serial64, char* vendor64, char* revision42))                   \
    /* Which units the drive presents; 0: disk and CD-ROM unit. 1 when done. */                                \
    X(10, false, int, AP_ChangeLunNumber, (const char* path, int lun))                                         \
    X(10, false, int, AP_FingerPrintPowerControl, (const char* path, int on))

#define JMUSB_DECLARE_ENTRY(group, optional, ReturnType, Name, Parameters) \
    JMUSB_DECL ReturnType JMUSB_API Name Parameters;
JMUSB_SDK_ENTRIES(JMUSB_DECLARE_ENTRY)
#undef JMUSB_DECLARE_ENTRY
