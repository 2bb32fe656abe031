// Compiled with the execution character set GBK (code page 936): the literals below are stored
// as the bytes the console expects, while the source stays readable UTF-8.
#include "interfaces/interface_messages.h"

namespace vireo::interface_messages {

const char* const kClassOpenFailed = "SetupDiGetClassDevs失败，错误代码: ";
const char* const kInterfaceCountBefore = "找到 ";
const char* const kInterfaceCountAfter = " 个蓝牙接口";
const char* const kNoInterface = "未找到蓝牙接口";

}  // namespace vireo::interface_messages
