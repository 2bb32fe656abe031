/* vireo_utf8.h: vireo's texts as UTF-8, for printing them or handing them on. Header only: it
 * needs no library of its own, and the same code serves Windows (vireo_char is wchar_t) and
 * other systems (char16_t), since vireo's texts are UTF-16 on both.
 *
 *     vireo_char name[256];
 *     char name_utf8[VIREO_UTF8_SIZE(256)];
 *     GetDeviceInfo(0, name, 256, address, 18, &paired);
 *     puts(vireo_utf8(name, name_utf8, sizeof name_utf8));
 */
#ifndef VIREO_UTF8_H
#define VIREO_UTF8_H

#include <stddef.h>

#include "vireo.h"

/* Bytes that always hold the UTF-8 of a text read into a buffer of `units` vireo_char, the NUL
 * included: each UTF-16 unit takes at most three bytes. */
#define VIREO_UTF8_SIZE(units) (3 * (size_t)(units) + 1)

/* Writes the UTF-8 of `text` (NUL-terminated UTF-16) into `out`, which holds `size` bytes, and
 * returns `out`. The result is always NUL-terminated when `size` is at least 1: a text that does
 * not fit is cut after its last whole character. An unpaired surrogate becomes U+FFFD; a null
 * `text` gives an empty text. With `size` 0 nothing is written. */
static inline const char* vireo_utf8(const vireo_char* text, char* out, size_t size) {
    size_t used = 0;
    if (out == NULL || size == 0) {
        return out;
    }
    while (text != NULL && *text != 0) {
        unsigned long code = (unsigned long)(unsigned short)*text;
        size_t units = 1;
        size_t bytes;
        if (code >= 0xD800 && code < 0xDC00 && (unsigned short)text[1] >= 0xDC00 &&
            (unsigned short)text[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) +
                   ((unsigned long)(unsigned short)text[1] - 0xDC00);
            units = 2;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + bytes >= size) {
            break; /* the NUL needs the last byte */
        }
        if (bytes == 1) {
            out[used] = (char)code;
        } else {
            static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
            size_t i;
            for (i = bytes - 1; i > 0; --i) {
                out[used + i] = (char)(0x80 | (code & 0x3F));
                code >>= 6;
            }
            out[used] = (char)(lead[bytes] | code);
        }
        used += bytes;
        text += units;
    }
    out[used] = '\0';
    return out;
}

#endif /* VIREO_UTF8_H */
