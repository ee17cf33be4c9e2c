#pragma once

#include <QList>
#include <QString>
#include <functional>

// Small shared functions: reachability, TCP probe, IPv4 check, the
// event-processing delay, integer extraction and text helpers.
namespace VortanHelper {

// Whether the host answers one echo request within timeoutMs. Runs the
// system's ping with the address as its own argument; addresses that are not
// a plain IPv4 address or host name are refused without running anything.
bool pingHost(const QString &address, int timeoutMs);

// Replaces the reachability test (tests inject a fake); an empty function
// restores the real one. Returns the previous override.
using PingFunction = std::function<bool(const QString &address, int timeoutMs)>;
PingFunction setPingFunction(PingFunction fn);

// Whether a TCP connection to host:port is made within timeoutMs.
bool probeTcpHost(const QString &host, int port, int timeoutMs);

// Whether the whole text is a dotted IPv4 address (parts 0 to 255).
bool isIpAddress(const QString &text);

// Waits ms milliseconds while processing events (timers, device signals and
// user input run inside the wait; callers must expect re-entrance).
void sleepMs(int ms);

// Every run of decimal digits in text, in order; a run too large for an int
// gives 0.
QList<int> extractIntegers(const QString &text);

// Whole file as Latin-1 text up to the first NUL byte; empty when it cannot be
// opened.
QString readTextFile(const QString &path);

bool dirExists(const QString &path);

// Stores text as UTF-8 with a terminating NUL into dest (size bytes). Returns
// false and stores an empty text when it does not fit whole (a text is never
// cut, so no character is ever split).
bool copyToCharBuffer(char *dest, const QString &text, int size);

} // namespace VortanHelper
