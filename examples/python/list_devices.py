import json
import vireo

for index in range(vireo.count()):  # scans (seconds), or answers from the 30-second cache
    device = vireo.info(index)
    if device is None:
        break  # the cache holds a shorter list than the count's scan
    name, address, paired = device
    print(f"{index}\t{name}\t{address}\t{'paired' if paired else 'not paired'}")
print(json.dumps(vireo.devices(), ensure_ascii=False))  # every device, then the local adapters
print(vireo.manufacturer("00:1A:7D:0A:0B:0C"))          # Samsung Electronics
