import json
import vireo

for index in range(vireo.count()):
    name, address, paired = vireo.info(index)
    print(f"{index}\t{name}\t{address}\t{'paired' if paired else 'not paired'}")
print(json.dumps(vireo.devices(), ensure_ascii=False))  # every device, then the local adapters
print(vireo.manufacturer("00:1A:7D:0A:0B:0C"))          # Samsung Electronics
