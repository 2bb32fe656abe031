// The library's console lines as the tests expect them: the scan's progress and error lines as
// the code page 936 bytes that reach standard error, written out byte by byte so that no
// compiler's source or execution character set can change them; the listing's and the
// connection's lines as the UTF-8 they are written in when standard output is not a console.
#pragma once

#include <cstddef>
#include <string>

namespace vireo::test {

// Classic discovery.
inline const std::string kNoRadio =  // "未找到蓝牙适配器，错误代码: " and the code
    "\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xc0\xb6\xd1\xc0\xca\xca\xc5\xe4\xc6\xf7\xa3\xac\xb4\xed\xce"
    "\xf3\xb4\xfa\xc2\xeb\x3a\x20";
inline const std::string kRadioFound =  // "找到蓝牙适配器 #" and the radio's number
    "\xd5\xd2\xb5\xbd\xc0\xb6\xd1\xc0\xca\xca\xc5\xe4\xc6\xf7\x20\x23";
inline const std::string kKnownSearchFailed =  // "无法查找配对设备，错误代码: " and the code
    "\xce\xde\xb7\xa8\xb2\xe9\xd5\xd2\xc5\xe4\xb6\xd4\xc9\xe8\xb1\xb8\xa3\xac\xb4\xed\xce\xf3\xb4"
    "\xfa\xc2\xeb\x3a\x20";
inline const std::string kInquirySearchFailed =  // "无法查找未配对设备，错误代码: " and the code
    "\xce\xde\xb7\xa8\xb2\xe9\xd5\xd2\xce\xb4\xc5\xe4\xb6\xd4\xc9\xe8\xb1\xb8\xa3\xac\xb4\xed\xce"
    "\xf3\xb4\xfa\xc2\xeb\x3a\x20";
inline const std::string kRadioCountBefore = "\xb9\xb2\xd5\xd2\xb5\xbd\x20";  // "共找到 "
inline const std::string kRadioCountAfter =  // " 个蓝牙适配器"
    "\x20\xb8\xf6\xc0\xb6\xd1\xc0\xca\xca\xc5\xe4\xc6\xf7";

// Device-interface discovery.
inline const std::string kClassOpenFailed =  // "SetupDiGetClassDevs失败，错误代码: " and the code
    "SetupDiGetClassDevs\xca\xa7\xb0\xdc\xa3\xac\xb4\xed\xce\xf3\xb4\xfa\xc2\xeb\x3a\x20";
inline const std::string kInterfaceCountBefore = "\xd5\xd2\xb5\xbd\x20";  // "找到 "
inline const std::string kInterfaceCountAfter =                           // " 个蓝牙接口"
    "\x20\xb8\xf6\xc0\xb6\xd1\xc0\xbd\xd3\xbf\xda";
inline const std::string kNoInterface =  // "未找到蓝牙接口"
    "\xce\xb4\xd5\xd2\xb5\xbd\xc0\xb6\xd1\xc0\xbd\xd3\xbf\xda";

// The scan coordinator.
inline const std::string kClassicTimeout =  // "经典蓝牙搜索超时"
    "\xbe\xad\xb5\xe4\xc0\xb6\xd1\xc0\xcb\xd1\xcb\xf7\xb3\xac\xca\xb1";
inline const std::string kInterfaceTimeout =  // "BLE搜索超时"
    "\x42\x4c\x45\xcb\xd1\xcb\xf7\xb3\xac\xca\xb1";

// The listing and the connection announcement.
inline const std::string kListingStart = "开始搜索蓝牙设备...";
inline const std::string kListingCountBefore = "找到 ";
inline const std::string kListingCountAfter = " 个蓝牙设备:";
inline const std::string kConnectBefore = "尝试连接到设备: ";

inline std::string ListingCountLine(std::size_t devices) {
    return kListingCountBefore + std::to_string(devices) + kListingCountAfter;
}

inline std::string ListingLine(const std::string& name, const std::string& address, bool paired) {
    return "名称: " + name + ", 地址: " + address + ", 已配对: " + (paired ? "是" : "否");
}

}  // namespace vireo::test
