const vireo = require('vireo');

if (vireo.count() === 0) {
    console.log(vireo.scanReport().message);  // No Bluetooth adapter: bluetoothd is not running on the system bus (1062).
}
