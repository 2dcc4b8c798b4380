// The version-information functions: the size of a file's version data, the data itself, and
// queries of its values ("\\" for the fixed part, "\\VarFileInfo\\Translation", and
// "\\StringFileInfo\\<language and code page>\\<name>" for texts).
//
// On Linux our stand-in serves version data that a test injects for a file name, in the
// version-block format of our resources (platform/win32/resource_formats.h); a file with no
// injected data has none. The queries answer only for a block that the stand-in's read filled,
// and only when it holds a whole version block in our format, so a test can also inject other
// bytes and see every query fail.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/win32_types.h"

#ifndef _WIN32

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

constexpr DWORD VS_FF_DEBUG = 0x00000001;
constexpr DWORD VS_FF_PRERELEASE = 0x00000002;
constexpr DWORD VOS__WINDOWS16 = 0x00000001;
constexpr DWORD VOS_NT = 0x00040000;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;

// The byte count of the file's version data; 0 when it has none. *handle is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle);
// Copies the first len bytes of the file's version data (all of it when len is larger) into
// data; FALSE when the file has none or the read was made to fail.
BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD len, LPVOID data);
// The address and length of a value inside block (texts: characters and their zero byte);
// FALSE when the block holds no such value. Keys ignore ASCII case.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len);

// Test hooks (Linux only).
// The version data of file from now on; empty bytes still count as data of size 0.
void SetFileVersionInfoForTest(const char* file, std::vector<uint8_t> bytes);
void ClearFileVersionInfoForTest();
// While on, GetFileVersionInfoA fails for every file.
void FailFileVersionInfoReadForTest(bool fail);

#endif
