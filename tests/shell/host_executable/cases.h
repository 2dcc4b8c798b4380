// The version blocks of the test programs that identify themselves as the host: one program
// per case, chosen by defining KX_HOST_CASE_<NAME> for both the resource compiler and the C++
// compiler, so that each block and what the program expects of it stay side by side. A case
// that names no flags, language, code page or string table takes those at the end.
//
// KX_HOST_EXPECT: {signature or NULL, major, minor, fix, stage, platform, a signature asked
// for, the packed version it answers, a signature asked for that answers 0}.
#pragma once

#if defined(KX_HOST_CASE_PHOTOSHP)
// The editor's own name, Windows NT, a release build.
#define KX_HOST_INTERNAL_NAME "Photoshp"
#define KX_HOST_FILE_VERSION "15.25"
#define KX_HOST_FILE_OS 0x40000L
#define KX_HOST_EXPECT {"8BIM", 15, 2, 5, 3, 10, "8BIM", 0x0F25000Au, "PrMr"}

#elif defined(KX_HOST_CASE_NAME_BEGINNING)
// A beginning of a name in the table, in lower case: the first row it begins; a pre-release
// on 32-bit Windows NT.
#define KX_HOST_INTERNAL_NAME "pm"
#define KX_HOST_FILE_VERSION "8.01"
#define KX_HOST_FILE_OS 0x40004L
#define KX_HOST_FILE_FLAGS 0x2L
#define KX_HOST_EXPECT {"ALD5", 8, 0, 1, 2, 12, "ALD5", 0x0801000Cu, "ALD6"}

#elif defined(KX_HOST_CASE_OTHER_LANGUAGE)
// A string table under another language and code page, a decimal comma, a debug build.
#define KX_HOST_INTERNAL_NAME "Adobe Premiere"
#define KX_HOST_FILE_VERSION "7,10"
#define KX_HOST_FILE_OS 0x40004L
#define KX_HOST_FILE_FLAGS 0x3L
#define KX_HOST_LANGUAGE 0x0407
#define KX_HOST_CODE_PAGE 1252
#define KX_HOST_TABLE_KEY "040704E4"
#define KX_HOST_EXPECT {"PrMr", 7, 1, 0, 0, 12, "PrMr", 0x0710000Cu, "8BIM"}

#elif defined(KX_HOST_CASE_LONGER_NAME)
// A name longer than the table's is no match; the version is still read.
#define KX_HOST_INTERNAL_NAME "Photoshop"
#define KX_HOST_FILE_VERSION "15.0"
#define KX_HOST_FILE_OS 0x1L
#define KX_HOST_EXPECT {nullptr, 15, 0, 0, 3, 11, "8BIM", 0u, "PrMr"}

#elif defined(KX_HOST_CASE_TABLE_ELSEWHERE)
// No string table under the first translation: the queries find no name, and the search of
// the raw data finds none either, because the system keeps the block's texts in UTF-16.
// Only the fixed part is read.
#define KX_HOST_INTERNAL_NAME "Photoshp"
#define KX_HOST_FILE_VERSION "15.25"
#define KX_HOST_FILE_OS 0x40000L
#define KX_HOST_TABLE_KEY "040704E4"
#define KX_HOST_EXPECT {nullptr, 0, 0, 0, 3, 10, "8BIM", 0u, "PrMr"}

#elif defined(KX_HOST_CASE_NO_TRANSLATION)
// No translation at all: the string table is looked for under US English and code page 0.
#define KX_HOST_INTERNAL_NAME "CorelDrw"
#define KX_HOST_FILE_VERSION "5.5"
#define KX_HOST_FILE_OS 0x40000L
#define KX_HOST_NO_TRANSLATION
#define KX_HOST_TABLE_KEY "04090000"
#define KX_HOST_EXPECT {"Cdrw", 5, 5, 0, 3, 10, "Cdrw", 0x0550000Au, "Mprn"}

#else
#error "define one KX_HOST_CASE_<NAME>"
#endif

#define KX_HOST_FLAGS_MASK 0x3FL
#ifndef KX_HOST_FILE_FLAGS
#define KX_HOST_FILE_FLAGS 0x0L
#endif
#ifndef KX_HOST_LANGUAGE
#define KX_HOST_LANGUAGE 0x0409
#endif
#ifndef KX_HOST_CODE_PAGE
#define KX_HOST_CODE_PAGE 1200
#endif
#ifndef KX_HOST_TABLE_KEY
#define KX_HOST_TABLE_KEY "040904B0"
#endif
