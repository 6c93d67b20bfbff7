// The registry values, under HKEY_CURRENT_USER, that make the Windows handler
// a program for mailto links, as the installer writes them: generated from
// cmake/registration.cmake.
#pragma once

#include <cstddef>

extern const wchar_t progid[];  // the ProgID of mailto links
extern const wchar_t app_key[]; // the application's own key

struct registration_row {
    const wchar_t *key;
    const wchar_t *name;  // empty: the key's default value
    const wchar_t *value; // <handler> stands for the handler's full path
};

// At most this many rows; the generated table holds itself to it.
constexpr size_t max_registration_rows = 16;

extern const registration_row registration_rows[];
extern const size_t registration_count;
