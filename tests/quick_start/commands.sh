sudo apt-get install cmake ninja-build g++ pkg-config nlohmann-json3-dev googletest libgtest-dev libsystemd-dev dbus python3-dbusmock
tools/demo         # the host program over a simulated scene of two radios (builds first, about 30 s)
cmake --workflow --preset linux && sudo cmake --install build/linux --prefix /usr/local && sudo ldconfig
vireo list         # this machine's devices, through bluetoothd (a little over 5 s per adapter)
man vireo          # the host program's commands and options
