// Length-prefixed text (CountedString255) and the C-text helpers the shell's dialog, alert,
// handle-text and host-identification routines share.
//
// A CountedString255 is a 256-byte buffer: byte 0 holds the length (read as an unsigned byte,
// 0 to 255), bytes 1 to length the characters. Every routine here that produces or extends
// such a string leaves at most 254 characters and a zero byte right after them, so the text
// from byte 1 is also a C text and the zero byte always falls inside the 256 bytes.
//
// The routines keep no state and allocate nothing; they touch only the buffers they are given.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t CountedString255[256];

constexpr int kCountedStringBytes = 256;
constexpr int kCountedStringMaxChars = 254;
// The longest C text the shell measures; longer texts count as this long.
constexpr int16_t kCStringLengthLimit = 32767;

// Empties s (length 0, zero byte after it). A NULL s is left alone.
void ClearCountedString(uint8_t* s);

// Characters before the first zero byte, at most 32767.
int16_t CStringLength(const char* text);

// Appends src[start] .. src[start + count - 1] to dst, fewer when dst would grow past 254
// characters; start 0 takes the characters of a C text, start 1 those of a CountedString255.
// Returns the new length.
uint8_t AppendCountedChars(uint8_t* dst, const void* src, int16_t start, int16_t count);

// Appends c unless s already holds 254 characters (a string of 255 loses its last one).
uint8_t AppendCharToCounted(uint8_t* s, char c);

// dst = dst followed by src; s = prefix followed by s. Both cut the result to 254 characters,
// so any two strings may be joined. The source may be the destination itself.
void AppendCountedString(const uint8_t* src, uint8_t* dst);
void PrependCountedString(const uint8_t* prefix, uint8_t* s);

// out receives s's characters and a zero byte: it must hold length + 1 bytes.
void CountedToCString(const uint8_t* s, char* out);

// out receives the first 254 characters of src at most.
void CToCountedString(const char* src, uint8_t* out);

// The classic bounded concatenation into a buffer of size bytes: never writes past it, ends
// the text with a zero byte when there is room for one, and returns the length it tried to
// create (dst's length, or size when dst holds no zero byte in its first size bytes, plus the
// whole length of src).
size_t AppendCStringLimited(char* dst, const char* src, size_t size);

// Appends src to the C text in dst, which must hold the result; the joined text stops at
// 32767 characters. Returns the new length.
int16_t AppendCString(char* dst, const char* src);

// The ASCII letters A to Z lowered; every other byte unchanged.
char LowerAscii(char ch);

// Searches text for a match of pattern that ends where the text ends, in one pass that never
// goes back after a partial match. Returns the match's start, or -1.
//
// With limit at most 255 the text is a C text: at its zero byte the result is the start of the
// match in progress (-1 when none is), so a text that is a beginning of the pattern also
// matches at 0. With a larger limit the text is a block of bytes that may hold zero bytes: the
// scan goes on past them, and a match is reported only where a zero byte follows a complete
// match; past the limit the result is -1 (or the start in progress when the byte there is 0 or
// above 127).
//
// The scan reads text[0] .. text[limit + 1], or up to the first zero byte when limit <= 255:
// a block must carry two readable bytes behind its limit. An empty pattern or an empty C text
// gives -1.
int16_t FindText(const void* text, const char* pattern, bool ignoreCase, int16_t limit);

// FindText over a CountedString255's characters (a length of 255 is cut to 254 first).
int16_t FindInCountedText(uint8_t* s, const char* pattern, bool ignoreCase);

// Replaces each "^0", "^1" and "^2" in s by the characters of p0, p1 or p2; the result is cut
// to 254 characters. A parameter the message uses may be empty (the placeholder goes); one it
// does not use may be NULL, and a NULL one it uses counts as empty. The scan resumes behind
// the first inserted character, so a parameter is not searched for placeholders at its start.
void SubstituteParams(uint8_t* s, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2);

// -30904, the result with which a plug-in asks the host to show its error text; errorText
// (the host's error-text string, may be NULL) receives the characters of text.
int16_t ReportErrorText(uint8_t* errorText, const uint8_t* text);

// The four-character code of p[0..3], the first character most significant; bytes above 127
// count as unsigned.
int32_t FourCharCodeFromText(const char* p);

int ReturnTrue();
