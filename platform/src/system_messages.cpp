// The Windows texts of the status codes the system meets, as the system's message table
// has them (inserts such as %1 included).
#include "system_messages.h"

namespace zqplat {

namespace {

// Maps a status code to its fixed English text by a linear search of one constant table. HRESULTs
// that merely wrap a Win32 error are reduced to that error first, so the table holds such errors
// once, under their plain number.
struct Message {
    DWORD code;
    const char* text;
};

// Each code appears once, and the search does not depend on the order. Win32 errors must be listed
// by plain number: an entry written as 0x8007xxxx could not be found, as the lookup strips that
// prefix first. The texts end in a line break and are handed out as they stand, so the %1 of code
// 193 is left to the caller.
const Message messages[] = {
    {0, "The operation completed successfully.\r\n"},
    {1, "Incorrect function.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {3, "The system cannot find the path specified.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough memory resources are available to process this command.\r\n"},
    {13, "The data is invalid.\r\n"},
    {14, "Not enough memory resources are available to complete this operation.\r\n"},
    {32, "The process cannot access the file because it is being used by another process.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {123, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {126, "The specified module could not be found.\r\n"},
    {127, "The specified procedure could not be found.\r\n"},
    {161, "The specified path is invalid.\r\n"},
    {183, "Cannot create a file when that file already exists.\r\n"},
    {193, "%1 is not a valid Win32 application.\r\n"},
    {203, "The system could not find the environment option that was entered.\r\n"},
    {234, "More data is available.\r\n"},
    {259, "No more data is available.\r\n"},
    {998, "Invalid access to memory location.\r\n"},
    {1009, "The configuration registry database is corrupt.\r\n"},
    {1010, "The configuration registry key is invalid.\r\n"},
    {1011, "The configuration registry key could not be opened.\r\n"},
    {1012, "The configuration registry key could not be read.\r\n"},
    {1013, "The configuration registry key could not be written.\r\n"},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {1722, "The RPC server is unavailable.\r\n"},
    {0x80004001, "Not implemented\r\n"},
    {0x80004002, "No such interface supported\r\n"},
    {0x80004003, "Invalid pointer\r\n"},
    {0x80004004, "Operation aborted\r\n"},
    {0x80004005, "Unspecified error\r\n"},
    {0x8000FFFF, "Catastrophic failure\r\n"},
    {0x80040111, "ClassFactory cannot supply requested class\r\n"},
    {0x80040154, "Class not registered\r\n"},
    {0x800401E4, "Invalid syntax\r\n"},
    {0x800401E5, "The object could not be found.\r\n"},
    {0x800401F0, "CoInitialize has not been called.\r\n"},
};

}  // namespace

// For example, 0x80070005 has the upper half 0x8007, becomes 5 and yields "Access is denied.";
// 0x80004005 keeps its full value and matches its own entry. The result points to static text that
// the caller must not free, and a code that is not listed gives null, which the caller has to
// check.
const char* systemMessage(DWORD code) {
    // An HRESULT that wraps a Win32 error has that error's text.
    if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFF;
    for (const Message& m : messages) {
        if (m.code == code) return m.text;
    }
    return nullptr;
}

}  // namespace zqplat
