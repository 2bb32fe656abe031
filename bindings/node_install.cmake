# Installs the Node package's locked dependencies into a folder of the build tree, so that every
# build of the same sources gets its own node_modules and the source tree stays untouched.
# -DNPM=npm -DPACKAGE=<folder with package.json and package-lock.json> -DDESTINATION=<folder>
# Install scripts are not run: koffi ships its prebuilt binaries in the package itself.
file(MAKE_DIRECTORY ${DESTINATION})
file(COPY ${PACKAGE}/package.json ${PACKAGE}/package-lock.json DESTINATION ${DESTINATION})
execute_process(
  COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund --prefer-offline
  WORKING_DIRECTORY ${DESTINATION}
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "npm ci failed (${_result}) in ${DESTINATION}")
endif()
