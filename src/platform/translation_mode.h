// The C runtime's translation mode of a descriptor (_O_TEXT, _O_BINARY, _O_U16TEXT, _O_U8TEXT,
// _O_WTEXT), read without leaving it changed. Windows only.
#pragma once

namespace vireo {

// -1 when the descriptor is not open.
int TranslationModeOf(int descriptor);

// Whether text written in `mode` is taken as UTF-16 and encoded by the runtime.
bool IsWideTranslation(int mode);

}  // namespace vireo
