#pragma once

#include <QList>
#include <QString>
#include <functional>

// Small shared functions: reachability, TCP probe, IPv4 check, the
// event-processing delay, integer extraction and text helpers.
namespace VortanHelper {

// Whether the host answers one echo request within timeoutMs. The check is
// a modal wait (ModalWait), as is the TCP probe below. An IPv4 or
// IPv6 address is asked in-process through an ICMP socket: an unprivileged
// datagram socket where the system allows them (net.ipv4.ping_group_range),
// else a raw one where the process may open it. Where neither can be opened,
// and for host names, the system's ping runs with the address as its own
// argument and its exit status decides; texts that are not a plain address
// or host name are refused without running anything.
//
// With Waiting::ProcessEvents the wait for the answer runs the event loop
// (the window keeps painting, timers fire; callers must expect re-entrance),
// otherwise it blocks the calling thread.
enum class Waiting { Block, ProcessEvents };
bool pingHost(const QString &address, int timeoutMs, Waiting waiting = Waiting::Block);

// Replaces the reachability test (tests inject a fake); an empty function
// restores the real one. Returns the previous override.
using PingFunction = std::function<bool(const QString &address, int timeoutMs)>;
PingFunction setPingFunction(PingFunction fn);

// Opens the ICMP socket of the real test: family AF_INET or AF_INET6, type
// SOCK_DGRAM (unprivileged) or SOCK_RAW. Returns a descriptor, or -1 with
// errno set when the system refuses it. A lasting refusal (permission, no
// support) is remembered for the process: that socket is not asked for again.
// Tests replace it to refuse sockets or to answer in place of a host; an empty
// function restores the real one. Setting an opener forgets the refusals.
// Returns the previous opener.
using IcmpSocketOpener = std::function<int(int family, int type)>;
IcmpSocketOpener setIcmpSocketOpener(IcmpSocketOpener opener);

// The program run where no ICMP socket can be opened ("ping" by default; an
// empty text restores it). Returns the previous program.
QString setPingProgram(const QString &program);

// Whether a TCP connection to host:port is made within timeoutMs.
bool probeTcpHost(const QString &host, int port, int timeoutMs);

// Whether the whole text is a dotted IPv4 address (parts 0 to 255).
bool isIpAddress(const QString &text);

// What an event-processing delay does with the operator's input.
enum class OperatorInput {
    Held,  // the delay is a modal wait (ModalWait): input is held back
    Served // input acts during the delay, like any other event
};

// Waits ms milliseconds while processing events (timers and device signals
// run inside the wait; callers must expect re-entrance). By default the wait
// is modal (ModalWait): the operator's input is held back while it lasts.
// With OperatorInput::Served the operator's clicks, keys and drops act during
// the wait (so may start anything the console offers, waits of their own
// included), unless an enclosing modal wait holds them back.
void sleepMs(int ms, OperatorInput input = OperatorInput::Held);

// Every run of decimal digits in text, in order; a run too large for an int
// gives 0.
QList<int> extractIntegers(const QString &text);

// Text of bytes from a device: UTF-8 when they are valid UTF-8, else GB18030
// (devices set up in Chinese write GBK).
QString deviceText(const QByteArray &bytes);

// Whole file as Latin-1 text up to the first NUL byte; empty when it cannot be
// opened.
QString readTextFile(const QString &path);

bool dirExists(const QString &path);

// Stores text as UTF-8 with a terminating NUL into dest (size bytes). Returns
// false and stores an empty text when it does not fit whole (a text is never
// cut, so no character is ever split).
bool copyToCharBuffer(char *dest, const QString &text, int size);

} // namespace VortanHelper
