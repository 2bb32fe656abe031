// Compiled with the execution character set GBK (code page 936): the literals below are stored
// as the bytes the console expects, while the source stays readable UTF-8.
#include "inventory/scan_messages.h"

namespace vireo::scan_messages {

const char* const kClassicTimeout = "经典蓝牙搜索超时";
const char* const kInterfaceTimeout = "BLE搜索超时";
const char* const kScanException = "搜索过程中发生异常: ";

}  // namespace vireo::scan_messages
