/*
 * Prints how many devices one GetDeviceCount call reports.
 */
#include <stdio.h>
#include <vireo.h>

int main(void) {
    /* May block for seconds while scanning; 0 can also mean a failed scan. */
    printf("%d devices\n", (int)GetDeviceCount());
    return 0;
}
