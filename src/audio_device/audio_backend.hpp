#pragma once

#include <chrono>
#include <cstdint>

// Our audio player: one SDL output device and streams decoded from mp3 or ogg
// files, with a last-error code in the manner of a C library. Every call that
// fails sets a nonzero code; every call that succeeds resets it to kBassOk.
// Positions and lengths are byte counts of 16-bit samples at the stream's own
// rate and channel count, so one frame is channels x 2 bytes.

// All error codes, in one place. They keep the numbers of the BASS audio
// library because the program shows them as such ("BASS Error Code: 5"), and
// a code a user looks up must mean what that library's documentation says.
inline constexpr int32_t kBassOk = 0;
inline constexpr int32_t kBassErrorFileOpen = 2;       // the file cannot be opened
inline constexpr int32_t kBassErrorDriver = 3;         // no usable output driver
inline constexpr int32_t kBassErrorHandle = 5;         // not an open stream
inline constexpr int32_t kBassErrorFormat = 6;         // the output cannot take the stream's sample format
inline constexpr int32_t kBassErrorPosition = 7;       // position outside the stream
inline constexpr int32_t kBassErrorInit = 8;           // the device is not initialised
inline constexpr int32_t kBassErrorAlready = 14;       // the device is already initialised
inline constexpr int32_t kBassErrorIllegalParam = 20;  // an argument out of range
inline constexpr int32_t kBassErrorDevice = 23;        // no such output device
inline constexpr int32_t kBassErrorFileFormat = 41;    // not an mp3 or ogg file
inline constexpr int32_t kBassErrorUnknown = -1;

// The value of the 64-bit calls on failure.
inline constexpr uint64_t kBassErrorValue = ~uint64_t{0};

inline constexpr int32_t kBassDefaultDevice = -1;
// Scans the whole file when opening so that length and seeking are exact even
// for mp3 files without a length header.
inline constexpr uint32_t kBassStreamPrescan = 0x20000;

// Values of audio_backend_channel_is_active.
inline constexpr uint32_t kBassActiveStopped = 0;
inline constexpr uint32_t kBassActivePlaying = 1;

// A device still initialised when the process exits (std::exit, a return from
// main) is freed then, before any static object is destroyed.
bool audio_backend_init(int32_t device, uint32_t frequency);
// Also frees every stream still open.
bool audio_backend_free();

// Returns the stream handle, or 0 on failure.
uint32_t audio_backend_stream_create_file(const char* utf8_path, uint32_t flags);
bool audio_backend_stream_free(uint32_t stream);

// Plays on from the current position.
bool audio_backend_channel_play(uint32_t stream);
// Holds the position where it is.
bool audio_backend_channel_stop(uint32_t stream);
// kBassActivePlaying until stopped or the end is reached, else kBassActiveStopped.
uint32_t audio_backend_channel_is_active(uint32_t stream);

uint64_t audio_backend_channel_get_length(uint32_t stream);
uint64_t audio_backend_channel_get_position(uint32_t stream);
// A byte position inside a frame goes to the start of that frame.
bool audio_backend_channel_set_position(uint32_t stream, uint64_t bytes);
// Negative on failure.
double audio_backend_channel_bytes_to_seconds(uint32_t stream, uint64_t bytes);
// To the nearest whole frame, so that both conversions are exact inverses.
uint64_t audio_backend_channel_seconds_to_bytes(uint32_t stream, double seconds);

int32_t audio_backend_error_get_code();

// The monotonic clock that playing positions follow; nullptr restores the
// steady clock. Tests set their own to step time by hand.
using AudioBackendClock = std::chrono::nanoseconds (*)();
void audio_backend_set_clock(AudioBackendClock clock);
