const vireo = require('vireo');

for (let index = 0; index < vireo.count(); index++) {
    const { name, address, paired } = vireo.info(index);
    console.log(`${index}\t${name}\t${address}\t${paired ? 'paired' : 'not paired'}`);
}
console.log(JSON.stringify(vireo.devices()));           // every device, then the local adapters
console.log(vireo.manufacturer('00:1A:7D:0A:0B:0C'));   // Samsung Electronics
