// The library through P/Invoke alone, without the binding. CharSet.Unicode marshals texts as
// UTF-16 on .NET and on Mono alike; booleans are one byte.
using System;
using System.Runtime.InteropServices;
using System.Text;

static class NativeMethods
{
    [DllImport("vireo", CallingConvention = CallingConvention.Cdecl)]
    public static extern int GetDeviceCount();

    [DllImport("vireo", CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
    public static extern void GetDeviceInfo(int index, StringBuilder name, int nameCapacity,
        StringBuilder address, int addressCapacity,
        [MarshalAs(UnmanagedType.I1)] out bool paired);

    [DllImport("vireo", CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
    [return: MarshalAs(UnmanagedType.I1)]
    public static extern bool BLE_GetDeviceManufacturer(string address, StringBuilder buffer,
        int capacity);

    [DllImport("vireo", CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr GetDevicesJSON();   // read it, do not free it
}

static class NativeCalls
{
    // The document is UTF-8 text that the library owns until its next GetDevicesJSON call.
    static string CopyUtf8(IntPtr text)
    {
        int length = 0;
        while (Marshal.ReadByte(text, length) != 0)
        {
            ++length;
        }
        var bytes = new byte[length];
        Marshal.Copy(text, bytes, 0, length);
        return Encoding.UTF8.GetString(bytes);
    }

    static void Main()
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        var name = new StringBuilder(256);
        var address = new StringBuilder(18);
        int count = NativeMethods.GetDeviceCount();
        for (int index = 0; index < count; ++index)
        {
            bool paired;
            address.Clear();
            NativeMethods.GetDeviceInfo(index, name, name.Capacity, address, address.Capacity,
                                        out paired);
            if (address.Length == 0)
            {
                break;  // nothing written: the cache holds a shorter list than the count's scan
            }
            Console.WriteLine("{0}\t{1}\t{2}\t{3}", index, name, address,
                              paired ? "paired" : "not paired");
        }
        Console.WriteLine(CopyUtf8(NativeMethods.GetDevicesJSON()));
        var maker = new StringBuilder(21);
        if (NativeMethods.BLE_GetDeviceManufacturer("00:1A:7D:0A:0B:0C", maker, maker.Capacity))
        {
            Console.WriteLine(maker);   // Samsung Electronics
        }
    }
}
