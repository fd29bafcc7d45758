#pragma once

#include <locale.h>

// Numbers in the files the program writes and reads (exports, prepared reports, settings, tapes)
// have a decimal point whatever language the desk runs in. Qt formats and reads numbers without
// the C library; the C libraries the program calls (libxlsxwriter, the database engine) use the
// C library's `printf` and `strtod`, which follow LC_NUMERIC, and QApplication sets the C
// library's locale from the environment (a comma under ru_RU.UTF-8).

// Puts the whole process's LC_NUMERIC back to "C" and keeps the rest of the environment's
// locale (messages, character classes, collation). Called once after QApplication is made.
// What windows show does not change: QLocale takes its conventions from the environment itself.
void useLocaleFreeNumbers();

// For a call into a C library that formats or reads numbers: while it lives, the calling
// thread's LC_NUMERIC is "C", whatever the process's is, and other threads are left alone.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread();
    ~CNumbersOnThisThread();
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t m_locale = nullptr;   // the thread's locale while the object lives
    locale_t m_previous = nullptr; // what the thread had before
};
