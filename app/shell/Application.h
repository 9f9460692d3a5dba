#pragma once

#include <cstdint>

// The soft limit of open files the viewer asks for: enough for many maps with
// their tile files and fonts at once.
inline constexpr uint64_t KWantedOpenFiles = 8192;

// The soft limit of open files after raising: KWantedOpenFiles, but never above
// the hard limit and never below the soft limit already in force.
uint64_t RaisedOpenFileLimit(uint64_t softLimit, uint64_t hardLimit) noexcept;

// Raises the process's soft RLIMIT_NOFILE as RaisedOpenFileLimit says; a refusal
// leaves the limit as it was, which costs only maps that cannot be opened.
void RaiseOpenFileLimit() noexcept;

// Sets the attributes that must precede the QApplication object: the request
// for OpenGL ES (the desktop OpenGL of most Linux Qt builds ignores it).
void SetApplicationAttributes();

// Sets the organization and application names that place the settings.
void SetApplicationIdentity();
