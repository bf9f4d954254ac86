#pragma once

namespace ox::impl {

// What the crash handler needs to write records from a signal handler, where
// neither locks nor the heap may be used: descriptors opened beforehand.

// Append-mode descriptor of the current log file, -1 when there is none or
// CRITICAL records are off.
int logFileDescriptorForSignals();
// Seconds east of UTC, as of the last record or preparation.
long utcOffsetForSignals();
// Connects the system-log socket (if the default sink is in use) and reads the
// local time offset; called when the crash handlers are installed.
void prepareSystemLogForSignals();
// Descriptor receiving the system-log copy of a crash record: the syslog
// socket (isSyslogSocket true) or one given by setSystemLogDescriptorForSignals.
int systemLogDescriptorForSignals(bool& isSyslogSocket);
// Replaces the syslog socket by a descriptor the caller owns; -1 restores it.
void setSystemLogDescriptorForSignals(int fd);

} // namespace ox::impl
