#pragma once

#include <string>

namespace nocturna {

// Why the history is not kept (or was restarted). The text is for the operator, in the
// console's language, and names the file.
enum class HistoryFaultCode : int {
    // The file or its folder cannot be opened or made: no history this session.
    CannotOpen = 1,
    // Another console holds the file: no history this session; the file is untouched.
    Locked = 2,
    // The file is not a database or failed its check: it was kept under another name and
    // the history goes on in a new file.
    Damaged = 3,
    // A later version of the console made the file: no history; the file is untouched.
    NewerSchema = 4,
    // The disk is full: rows are lost until space is freed; the history then goes on.
    DiskFull = 5,
    // Any other read or write error: the rows of that batch are lost; the history goes on.
    WriteFailed = 6,
    // The history's database server cannot be reached (stopped, unreachable): rows wait in
    // the spool file and are sent when it is back.
    ServerUnreachable = 7,
    // The server refused the login (user, password, database): rows wait as above.
    LoginRefused = 8,
    // The spool file is full or cannot be written: rows are lost until the server is back.
    SpoolFull = 9,
};

struct HistoryFault {
    HistoryFaultCode code = HistoryFaultCode::CannotOpen;
    std::string text;
};

}  // namespace nocturna
