// Compiled with the execution character set GBK (code page 936): the literals below are stored
// as the bytes the console expects, while the source stays readable UTF-8.
#include "classic/classic_messages.h"

namespace vireo::classic_messages {

const char* const kNoRadio = "无法找到蓝牙适配器，错误代码: ";
const char* const kRadioFound = "找到蓝牙适配器 #";
const char* const kKnownSearchFailed = "无法查找配对设备，错误代码: ";
const char* const kInquirySearchFailed = "无法查找未配对设备，错误代码: ";
const char* const kRadioCountBefore = "共找到 ";
const char* const kRadioCountAfter = " 个蓝牙适配器";

}  // namespace vireo::classic_messages
