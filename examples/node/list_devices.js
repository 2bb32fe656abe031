const vireo = require('vireo');

const count = vireo.count();  // scans (seconds), or answers from the 30-second cache
for (let index = 0; index < count; index++) {
    const device = vireo.info(index);
    if (device === null) {
        break;  // the cache holds a shorter list than the count's scan
    }
    console.log(`${index}\t${device.name}\t${device.address}\t${device.paired ? 'paired' : 'not paired'}`);
}
console.log(JSON.stringify(vireo.devices()));           // every device, then the local adapters
console.log(vireo.manufacturer('00:1A:7D:0A:0B:0C'));   // Samsung Electronics
