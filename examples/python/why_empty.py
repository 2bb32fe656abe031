import vireo

if vireo.count() == 0:
    print(vireo.scan_report()["message"])  # No Bluetooth adapter: bluetoothd is not running on the system bus (1062).
