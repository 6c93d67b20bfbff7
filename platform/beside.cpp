/*
 * Writes into path this executable's folder followed by name, replacing the text after the last
 * separator; false when that path fails, has no separator or overflows size.
 */
#include <cstring>

#include "platform.h"

bool program_beside(const char *name, char *path, int size) {
    int length = executable_path(path, size);
    if (length < 0) return false;
    char *separator = strrchr(path, folder_separator);
    if (!separator) return false;
    size_t folder = static_cast<size_t>(separator + 1 - path);
    size_t n = strlen(name) + 1;
    if (folder + n > static_cast<size_t>(size)) return false;
    memcpy(separator + 1, name, n);
    return true;
}
