cmake_minimum_required(VERSION 3.25)
# A listing whose list is empty or partial says why in English, and its exit code tells a script
# the same, in every failure scene the simulator can make: 0 a full answer, 6 no adapter reached,
# 7 partial because a wait ran out, 8 partial because a search failed.
# -DPROGRAM=vireo -DEMULATOR=wine-run or empty -DWORK_DIR=scratch folder -DDEMO=demo.json
include(${CMAKE_CURRENT_LIST_DIR}/host_case.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(_device [=[{"address": "00:1A:7D:0A:0B:0C", "name": "Headset", "classOfDevice": "0x240404", "remembered": true}]=])
file(WRITE ${WORK_DIR}/no-radio.json "{}")
file(WRITE ${WORK_DIR}/radio-search-fails.json [=[{"radioSearchError": 5}]=])
file(WRITE ${WORK_DIR}/inquiry-fails.json
  "{\"radios\": [{\"known\": [${_device}], \"inquiry\": {\"devices\": [], \"error\": 21}}]}")
file(WRITE ${WORK_DIR}/class-fails.json
  "{\"radios\": [{\"known\": [${_device}]}], \"interfaces\": {\"bluetoothLe\": {\"openError\": 5, \"interfaces\": []}}}")
# The classic discovery outlasts its 10 s wait by 4 s, whatever the machine's load.
file(WRITE ${WORK_DIR}/classic-wait-runs-out.json
  "{\"radioSearchDelayMs\": 14000, \"radios\": [{\"known\": [${_device}]}]}")
file(WRITE ${WORK_DIR}/no-bus.json [=[{"radioSearchError": 1062,
  "interfaces": {"bluetooth": {"openError": 1062, "interfaces": []},
                 "bluetoothLe": {"openError": 1062, "interfaces": []}}}]=])

host_case(NAME full_answer ARGS --scenario ${DEMO} list OUT "找到 6 个蓝牙设备:" NOT_ERR "vireo:")
foreach(_command list count devices json)
  host_case(NAME no_radio_${_command} EXIT 6 ARGS --scenario ${WORK_DIR}/no-radio.json ${_command}
            ERR "\nvireo: no Bluetooth adapter: the computer has no Bluetooth radio \\(259\\)\n$")
endforeach()
host_case(NAME radio_search_fails EXIT 6 ARGS --scenario ${WORK_DIR}/radio-search-fails.json list
          ERR "\nvireo: no Bluetooth adapter: the system refused the search \\(5\\)\n$")
host_case(NAME inquiry_fails_with_21 EXIT 8 ARGS --scenario ${WORK_DIR}/inquiry-fails.json list
          OUT "找到 1 个蓝牙设备:"
          ERR "\nvireo: the list may be incomplete: the inquiry of radio #1 failed: the radio is not ready \\(switched off\\) \\(21\\)\n$")
if(NOT EMULATOR)  # under Wine, Wine's own setup API lists the classes
  host_case(NAME interface_class_fails EXIT 8 ARGS --scenario ${WORK_DIR}/class-fails.json list
            ERR "\nvireo: the list may be incomplete: the interfaces of the Bluetooth LE interface class could not be listed: the system refused the search \\(5\\)\n$")
endif()
host_case(NAME classic_wait_runs_out EXIT 7 ARGS --scenario ${WORK_DIR}/classic-wait-runs-out.json list
          OUT "找到 1 个蓝牙设备:"
          ERR "\nvireo: the classic discovery did not end within its wait[^\n]*\n$")
host_case(NAME no_bus EXIT 6 ARGS --scenario ${WORK_DIR}/no-bus.json list
          ERR "\nvireo: no Bluetooth adapter: the Bluetooth support service is not running \\(1062\\)\n$")
# The report itself, with the same exit code; --pretty as for json.
host_case(NAME report EXIT 6 ARGS --scenario ${WORK_DIR}/no-bus.json report
          OUT "^{\"version\":1,\"list\":\"calling-thread\",\"answer\":\"no-adapter\",[^\n]*\"code\":1062,\"reason\":\"stack-not-running\"" NOT_ERR "vireo:")
host_case(NAME report_pretty ARGS --scenario ${DEMO} report --pretty
          OUT "^{\n  \"version\": 1,\n  \"list\": \"calling-thread\",\n  \"answer\": \"full\",")
host_case(NAME report_takes_only_pretty EXIT 2 ARGS report --compact
          ERR "report takes only --pretty")
host_cases_done()
