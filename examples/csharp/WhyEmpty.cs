using System;
using Vireo;

static class WhyEmpty
{
    static void Main()
    {
        if (Bluetooth.Count == 0)
        {
            Console.WriteLine(Bluetooth.ScanReport().Message);  // No Bluetooth adapter: bluetoothd is not running on the system bus (1062).
        }
    }
}
