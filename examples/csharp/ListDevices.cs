using System;
using System.Text;
using Vireo;

static class Example
{
    static void Main()
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        var devices = Bluetooth.Devices();
        for (int index = 0; index < devices.Count; ++index)
        {
            var device = devices[index];
            Console.WriteLine("{0}\t{1}\t{2}\t{3}", index, device.Name, device.Address,
                              device.Paired ? "paired" : "not paired");
        }
        Console.WriteLine(Bluetooth.DevicesJson());                       // devices, then adapters
        Console.WriteLine(Bluetooth.Manufacturer("00:1A:7D:0A:0B:0C"));  // Samsung Electronics
    }
}
