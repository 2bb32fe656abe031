cmake_minimum_required(VERSION 3.25)
# Chinese and emoji text in arguments, file names and the program's own folder reach the host
# program intact, as on the machine of a user whose profile path is Chinese.
# -DPROGRAM=vireo -DEMULATOR=wine-run or empty -DWORK_DIR=scratch folder -DDEMO=demo.json
# -DLIBRARY=the library -DSIMULATOR=the simulated stack
include(${CMAKE_CURRENT_LIST_DIR}/host_case.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(_folder ${WORK_DIR}/张伟)
file(MAKE_DIRECTORY ${_folder})
file(COPY_FILE ${DEMO} ${WORK_DIR}/场景.json)
get_filename_component(_program_name ${PROGRAM} NAME)
get_filename_component(_library_name ${LIBRARY} NAME)
get_filename_component(_simulator_name ${SIMULATOR} NAME)
file(COPY_FILE ${PROGRAM} ${_folder}/${_program_name})
file(COPY_FILE ${LIBRARY} ${_folder}/${_library_name})
file(COPY_FILE ${SIMULATOR} ${_folder}/${_simulator_name})
file(COPY_FILE ${DEMO} ${_folder}/demo.json)
if(LIBRARY_LINK)  # the name the program looks for, where that is a link to the real file
  file(CREATE_LINK ${_library_name} ${_folder}/${LIBRARY_LINK} SYMBOLIC)
endif()

host_case(NAME chinese_scenario_file_name ARGS --scenario ${WORK_DIR}/场景.json count OUT "^6\n$")
host_case(NAME chinese_and_emoji_argument ARGS --scenario ${DEMO} connect "张伟 😀"
          OUT "^尝试连接到设备: 张伟 😀\ntrue\n$")
host_case(NAME program_in_a_chinese_folder PROGRAM ${_folder}/${_program_name} ARGS count
          OUT "^6\n$")
host_cases_done()
