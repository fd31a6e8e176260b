#pragma once
// Result codes. Every operation that can fail answers a signed 32-bit code:
// 0 is success, failures are grouped by their high byte.
//   0x80xx general, 0x81xx files, 0x82xx threads and waits, 0x84xx memory,
//   0x85xx settings and property lists, 0x86xx image and tag data,
//   0x88xx colour management.
// Exceptions never cross an interface; they are turned into these codes.

#include <cstdint>

using XpResult = int32_t;

inline constexpr XpResult XP_OK = 0;

// General
inline constexpr XpResult XP_E_FAIL = 0x8000;          // failure or cancel

// Files, folders and streams. Out of memory stays 0x8401 in file work.
inline constexpr XpResult XP_E_FILE_FAIL = 0x8100;             // run-time failure without a closer code
inline constexpr XpResult XP_E_FILE_STATE = 0x8101;            // not open, no enumeration, wrong state
inline constexpr XpResult XP_E_FILE_ARG = 0x8102;              // null buffer, zero count, unusable mode
inline constexpr XpResult XP_E_FILE_EOF = 0x8103;              // fewer bytes than asked, or at/after the end
inline constexpr XpResult XP_E_FILE_NOT_FOUND = 0x8105;
inline constexpr XpResult XP_E_FILE_PATH_NOT_FOUND = 0x8106;   // a folder of the path is missing
inline constexpr XpResult XP_E_FILE_ALREADY_OPEN = 0x8107;
inline constexpr XpResult XP_E_FILE_ACCESS = 0x8108;           // access denied, read-only medium
inline constexpr XpResult XP_E_FILE_DISK_FULL = 0x8109;        // also: a memory stream cannot grow
inline constexpr XpResult XP_E_FILE_EXISTS = 0x810A;
inline constexpr XpResult XP_E_FILE_TOO_MANY_OPEN = 0x810B;
inline constexpr XpResult XP_E_FILE_OPEN_FAILED = 0x810D;
inline constexpr XpResult XP_E_FILE_NOT_OPEN = 0x810E;         // close without an open stream
inline constexpr XpResult XP_E_FILE_DELETE_FAILED = 0x810F;
inline constexpr XpResult XP_E_FILE_DATA = 0x8110;              // shorter than its structure requires, or its data unreadable
inline constexpr XpResult XP_E_FILE_CREATE_FAILED = 0x8111;
inline constexpr XpResult XP_E_FILE_MKDIR_FAILED = 0x8112;     // also a path that cannot name a folder
inline constexpr XpResult XP_E_FILE_COPY_FAILED = 0x8113;
inline constexpr XpResult XP_E_FILE_MOVE_FAILED = 0x8114;
inline constexpr XpResult XP_E_FILE_CANCELLED = 0x8115;        // by the progress callback
inline constexpr XpResult XP_E_FILE_NOT_SUPPORTED = 0x8116;
inline constexpr XpResult XP_E_FILE_FOLDER_NOT_EMPTY = 0x8117;
inline constexpr XpResult XP_E_FILE_INVALIDATED = 0x8119;      // its volume was changed
inline constexpr XpResult XP_E_FILE_DEVICE_NOT_READY = 0x811A; // device not ready or not present
inline constexpr XpResult XP_E_FILE_SHARING = 0x811B;          // sharing violation

// Threads and waits
inline constexpr XpResult XP_E_SYNC_SYSTEM = 0x8200;   // any other system failure
inline constexpr XpResult XP_E_TIMEOUT = 0x8201;
inline constexpr XpResult XP_E_NOT_OWNER = 0x8202;
inline constexpr XpResult XP_E_NOT_SUPPORTED = 0x8203;
inline constexpr XpResult XP_E_ABANDONED = 0x8204;
inline constexpr XpResult XP_E_SELF_JOIN = 0x8205;
inline constexpr XpResult XP_E_INVALID_HANDLE = 0x8206;
inline constexpr XpResult XP_E_PRIORITY_REFUSED = 0x8207;

// Memory
inline constexpr XpResult XP_E_OUT_OF_MEMORY = 0x8401;
inline constexpr XpResult XP_E_MISSING_OBJECT = 0x8402; // a required object was not given

// Settings trees and property lists
inline constexpr XpResult XP_E_INI_XML = 0x8500;           // XML document failure (no root, not written)
inline constexpr XpResult XP_E_INI_NOT_SUPPORTED = 0x8501; // not supported by this kind of node
inline constexpr XpResult XP_E_INI_NOT_FOUND = 0x8502;     // no node at the key, index or path step
inline constexpr XpResult XP_E_INI_NOT_XML = 0x8503;       // not well-formed XML
inline constexpr XpResult XP_E_INI_NOT_PLIST = 0x8504;     // well-formed, but not a property list
inline constexpr XpResult XP_E_INI_NO_COM = 0x8505;        // XML layer could not start on this thread (unused: built-in parser)
inline constexpr XpResult XP_E_INI_NO_XML_LAYER = 0x8506;  // XML layer missing (unused: built-in parser)
inline constexpr XpResult XP_E_INI_BAD_TYPE = 0x8507;      // unknown node type code
inline constexpr XpResult XP_E_INI_EXISTS = 0x8508;        // Add: the key exists already
inline constexpr XpResult XP_E_INI_RANGE = 0x8509;         // GetInt: the value does not fit 32 bits

// Image and tag data
inline constexpr XpResult XP_E_IMAGE_DATA = 0x8600;        // image data error without a closer code
inline constexpr XpResult XP_E_TAG_MISSING = 0x8601;       // a required tag or IFD is missing
inline constexpr XpResult XP_E_NOT_THIS_FORMAT = 0x8602;   // not of this format (no valid header, broken layout)
inline constexpr XpResult XP_E_LAYOUT_UNSUPPORTED = 0x8603; // layout or tag text not supported
inline constexpr XpResult XP_E_INVALID_ARG = 0x8604;     // invalid argument (also absurd image sizes)
inline constexpr XpResult XP_E_FORMAT_UNSUPPORTED = 0x8605; // the operation is not supported by this format
inline constexpr XpResult XP_E_NO_SOFTWARE_NAME = 0x8606;  // a writer has no software name
inline constexpr XpResult XP_E_IMAGE_CANCELLED = 0x8607;   // cancelled through the progress callback
inline constexpr XpResult XP_E_RAW_ENGINE_UNSUPPORTED = 0x8608; // the RAW engine reported an unsupported file
inline constexpr XpResult XP_E_JPEG_CMYK = 0x8609;         // a valid JPEG of CMYK or YCCK colours, which is not shown
inline constexpr XpResult XP_E_IMAGE_SIZE_IMPOSSIBLE = 0x860A; // the header gives a size no picture of the format has

// Colour management
inline constexpr XpResult XP_E_COLOR_TRANSLATION = 0x8800;  // colour translation failed, or no transform
inline constexpr XpResult XP_E_ICC_ELEMENT_TYPE = 0x8801;  // an ICC element of another type than expected, or malformed

inline constexpr bool xpSucceeded(XpResult r) { return r == XP_OK; }
