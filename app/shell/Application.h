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

// Sets what must precede the QApplication object: the request for OpenGL ES
// (the desktop OpenGL of most Linux Qt builds ignores it), and the default
// surface format of the map views: OpenGL ES 2.0 with a 24-bit depth and an
// 8-bit stencil buffer.
void SetApplicationAttributes();

// With the application made: where no OpenGL ES 2.0 context can be had, the
// map views ask for a desktop OpenGL 2.1 compatibility context instead.
void FallBackToDesktopOpenGLWhenNeeded();

// Sets the organization and application names that place the settings.
void SetApplicationIdentity();
