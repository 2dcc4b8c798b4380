// Small byte routines of the shell's handle-text, resource and host-identification helpers.
#pragma once

#include <cstdint>

// Copies n bytes from source to destination; nothing when either is NULL or n <= 0. Bytes
// go one at a time from the first upwards unless the two ranges are far enough apart for one
// block copy, so an overlapping copy to a higher address repeats the leading bytes.
void CopyBytes(void* destination, const void* source, int64_t n);

// out receives the code's four characters, the most significant first, and a zero byte:
// 'PIPL' gives "PIPL".
void FourCharCodeText(int32_t code, char out[5]);

// Reverses the four bytes of *word in place.
void SwapBytes32(uint32_t* word);
