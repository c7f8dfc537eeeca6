// Reader and writer of INI-style text files (byte text, names compared without
// regard to case). Lines are read whole up to 64 KiB; a longer line is
// skipped whole by the readers and the writer refuses to write one. Every call opens, scans and closes the file; nothing is
// remembered between calls. A null section counts as the empty section: the
// keys before the first header.
//
// Writers copy the file to a temporary file beside it and rename that over the
// original, so the original is never lost; they report 0 when any step fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The value of key in section, cut to bufferSize - 1 bytes; the default when
// the file or the key is missing. 0 without touching anything when the buffer
// or the key is missing or bufferSize <= 0; otherwise the length copied.
int IniGetString(const char* section, const char* key, const char* defaultValue, char* buffer, int bufferSize,
                 const char* fileName);
// Decimal, or hexadecimal when the second character is 'x' or 'X'; empty or
// missing gives the default, text that is not a number gives 0.
std::int32_t IniGetLong(const char* section, const char* key, std::int32_t defaultValue, const char* fileName);
float IniGetFloat(const char* section, const char* key, float defaultValue, const char* fileName);
// First character Y, 1 or T gives 1, N, 0 or F gives 0 (any case); else the default.
int IniGetBool(const char* section, const char* key, int defaultValue, const char* fileName);
// The name of the index-th section header (from 0), or an empty buffer.
int IniGetSection(int index, char* buffer, int bufferSize, const char* fileName);
// The name of the index-th key of section (from 0), or an empty buffer.
int IniGetKey(const char* section, int index, char* buffer, int bufferSize, const char* fileName);

// Called for every key of the file in file order; returning 0 stops the walk.
using IniBrowseCallback = int (*)(const char* section, const char* key, const char* value, void* userData);
// 1 when the file was opened (0 also without callback).
int IniBrowse(IniBrowseCallback callback, void* userData, const char* fileName);

// Sets key = value in section; a null value deletes the key, a null key
// deletes the whole section. 1 on success, 0 on any failure (the file is then
// unchanged).
int IniPutString(const char* section, const char* key, const char* value, const char* fileName);
int IniPutLong(const char* section, const char* key, long value, const char* fileName);
int IniPutFloat(const char* section, const char* key, float value, const char* fileName);

// Walks the keys of INI text held in memory with the readers' rules (the
// same line limit, comments, quoting): visit(section, key, value) for every
// key in text order, section being the nearest header above it (empty before
// the first). Returning false stops the walk.
using IniTextVisitor = std::function<bool(const std::string& section, const std::string& key, const std::string& value)>;
void IniParseText(std::string_view text, const IniTextVisitor& visit);
