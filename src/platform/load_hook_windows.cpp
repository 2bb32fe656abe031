// The system loader calls DllMain itself; there is nothing to stand in for.
#include "platform/load_hook.h"

void vireo::RegisterLoadHook(LoadEventHandler /*handler*/) noexcept {}
