// SPDX-License-Identifier: Zlib
// POSIX side: the declarations of our own Win32 ANSI layer. Only the types,
// constants and calls that the programs, tools and test fixtures use.
#ifndef PLATFORM_POSIX_API_H
#define PLATFORM_POSIX_API_H

#include <stddef.h>
#include <stdint.h>

// The calling convention and export marks mean nothing here.
#define WINAPI
#define PLATFORM_EXPORT

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef int32_t HRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef void* HANDLE;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HWND;
typedef uintptr_t SIZE_T;
typedef uint16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BOOL* LPBOOL;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// Last-error codes.
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SAME_DEVICE 17u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_BAD_UNIT 20u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_LOCK_VIOLATION 33u
#define ERROR_HANDLE_DISK_FULL 39u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BROKEN_PIPE 109u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_NEGATIVE_SEEK 131u
#define ERROR_SEEK_ON_DEVICE 132u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_INVALID_FLAGS 1004u
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_BAD_EXE_FORMAT 193u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_PIPE_NOT_CONNECTED 233u
#define ERROR_DIRECTORY 267u
#define ERROR_TOO_MANY_LINKS 1142u
#define ERROR_CANT_RESOLVE_FILENAME 1921u

// Error modes.
#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOOPENFILEERRORBOX 0x8000u

// Files.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_TYPE_UNKNOWN 0u
#define FILE_TYPE_DISK 1u
#define FILE_TYPE_CHAR 2u
#define FILE_TYPE_PIPE 3u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// Processes.
#define STARTF_USESHOWWINDOW 0x1u
#define SW_HIDE 0
#define SW_MINIMIZE 6
#define SW_SHOWDEFAULT 10
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 0x102u
#define WAIT_FAILED 0xFFFFFFFFu
// This is 259, and a process may also end with that exit code. Only a wait on the process tells
// the two cases apart.
#define STILL_ACTIVE 0x103u

// Memory.
#define HEAP_ZERO_MEMORY 0x8u

// Shell.
#define CSIDL_DESKTOP 0
#define S_OK ((HRESULT)0)
// The cast to the signed HRESULT makes this negative, so failures can be told by sign.
#define E_FAIL ((HRESULT)0x80004005)
// The low 16 bits are 0x57, or 87, the value of ERROR_INVALID_PARAMETER.
#define E_INVALIDARG ((HRESULT)0x80070057)

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Left incomplete on purpose of use: callers can pass a null pointer, as WriteBytes does, but
// cannot create an object of this type.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Field order and widths matter, as platform/api.h asserts the size. With 4-byte pointers: 4 for
// cb, 12 for three strings, 32 for eight DWORDs, 4 for two WORDs, 4 for lpReserved2 and 12 for
// three handles make 68.
typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

// After a successful CreateProcessA the caller owns both handles and has to close each one, even
// if it only waits on hProcess.
typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// An item identifier list is opaque to its users; ours holds a path.
typedef struct _ITEMIDLIST ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

// The process entry, supplied by the frame. Our main() hands over to it once
// it has taken note of the command line and the start-up information.
extern "C" void ProcessEntry(void);

// Last error and error mode.
DWORD GetLastError(void);
void SetLastError(DWORD code);
UINT SetErrorMode(UINT mode);
UINT GetErrorMode(void);

// Process start-up and end.
void GetStartupInfoA(LPSTARTUPINFOA info);
LPSTR GetCommandLineA(void);
HMODULE GetModuleHandleA(LPCSTR name);
[[noreturn]] void ExitProcess(UINT code);

// Child processes.
BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                    LPPROCESS_INFORMATION process);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD code);
void Sleep(DWORD milliseconds);

// Directories and files.
DWORD GetCurrentDirectoryA(DWORD length, LPSTR buffer);
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile);
DWORD GetFileType(HANDLE file);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
// Cuts or extends the file at its current position. So the open moves to 0 first to empty the
// file, while the close makes no move and cuts behind the last byte written.
BOOL SetEndOfFile(HANDLE file);
// A nonzero result does not prove that all bytes arrived; WriteBytes also compares *written with
// the count it asked for.
BOOL WriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
BOOL ReadFile(HANDLE file, LPVOID bytes, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL CloseHandle(HANDLE handle);

// Memory.
HANDLE GetProcessHeap(void);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// Code pages. The layer's ANSI code page is UTF-8.
#define CP_ACP 0u
#define CP_UTF8 65001u
#define WC_ERR_INVALID_CHARS 0x80u
#define WC_NO_BEST_FIT_CHARS 0x400u
BOOL IsDBCSLeadByte(BYTE byte);
UINT GetACP(void);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR out,
                        int outSize, LPCSTR defaultChar, LPBOOL usedDefault);

// Shell folders.
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list);
// Takes no buffer size, so path must have room for MAX_PATH units, the terminating zero included.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path);

#endif
