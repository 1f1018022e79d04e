/*
 * Counts failed checks in one process-wide counter and prints each to standard output with its
 * source position. The macros capture the expression text and position, and their failures end in
 * fail, which raises the counter. run_case compares the counter before and after a body to choose
 * its verdict, so a program has to read the exit code after its last check.
 */
#pragma once
// A tiny check helper for the Windows test programs: no test framework cross-builds here.
// CHECK and CHECK_EQ record a failure and go on; run_case prints one line per case; main
// returns exit_code(), 1 when any check failed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vantrel::win32_test {

// A static inside an inline function is one object for the whole program, whichever source files
// include this. It is a plain int, so checks belong on one thread at a time.
inline int& failed_checks() {
    static int count = 0;
    return count;
}

inline std::string printable(std::string_view text) {
    std::string out = "\"";
    // Unsigned, so UTF-8 bytes from 0x80 up are not negative and pass through unescaped; a newline
    // becomes \x0a.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
// Without this overload a std::string would match the template below, and std::to_string does not
// accept it.
inline std::string printable(const std::string& text) { return printable(std::string_view(text)); }
inline std::string printable(const char* text) { return printable(std::string_view(text)); }
inline std::string printable(bool value) { return value ? "true" : "false"; }
template <typename T>
std::string printable(const T& value) {
    return std::to_string(value);
}

inline void fail(const char* file, int line, const std::string& what) {
    ++failed_checks();
    std::printf("  %s:%d: %s\n", file, line, what.c_str());
    // Flushed at once so the message is not lost if the program crashes later.
    std::fflush(stdout);
}

template <typename A, typename B>
void check_equal(const A& actual, const B& expected, const char* expression, const char* file, int line) {
    if (actual == expected) return;
    fail(file, line, std::string(expression) + ": got " + printable(actual) + ", expected " + printable(expected));
}

template <typename Body>
void run_case(const char* name, Body body) {
    const int before = failed_checks();
    body();
    std::printf("%s %s\n", failed_checks() == before ? "ok  " : "FAIL", name);
    std::fflush(stdout);
}

inline int exit_code() { return failed_checks() == 0 ? 0 : 1; }

}  // namespace vantrel::win32_test

// A single expression, so it also works as the body of an if without braces.
#define CHECK(condition) \
    ((condition) ? void() : ::vantrel::win32_test::fail(__FILE__, __LINE__, "CHECK(" #condition ")"))
#define CHECK_EQ(actual, expected) \
    ::vantrel::win32_test::check_equal((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
