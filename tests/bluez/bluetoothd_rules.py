'''python3-dbusmock's bluez5 template held to the rules of a real bluetoothd (BlueZ 5.66, Debian
12) where the library's answers depend on them:

- Discovery belongs to the client that asked for it, by its unique bus name. A second client's
  StartDiscovery joins a running discovery; the same client's second start is InProgress; a stop
  without a session is Failed "No discovery started". Adapter's Discovering is true while any
  client discovers.
- A client that set a filter stays on the adapter's list after its StopDiscovery until it clears
  the filter (SetDiscoveryFilter({})). When such a client disconnects while exactly one other
  client discovers, the discovery stops for that other client too.
- The last discovering client's StopDiscovery is answered only once the kernel has stopped
  (50 ms here, unless SetKernelStopDelay says otherwise); until then the client is still on the list, a filter it clears meanwhile only
  empties its filter, and its disconnect stops the discovery a second time. Each stop of the
  kernel's discovery is counted (KernelStops).
- All three discovery calls fail with NotReady while the adapter is off.
- A device's RSSI shows only while a discovery runs: a device added with one has it revealed when
  a discovery starts, and every device loses it when the last discovery ends.
- Class is left out when it is 0, Appearance whenever there is a Class, and a device has Bonded.

Test hooks on org.bluez.Mock: AddDeviceObject(path, properties) adds a device by those rules;
KernelStops(adapter) counts the kernel discovery's stops; SetKernelStopDelay(ms) sets how long a
stop takes;
Stall(method, seconds) makes GetManagedObjects or StartDiscovery answer only after that long,
the whole mock waiting meanwhile as a stuck bluetoothd does.
'''

import time

import dbus
from gi.repository import GLib

from dbusmock import OBJECT_MANAGER_IFACE, mockobject
from dbusmock.templates import bluez5
# The template's own methods (the agent manager, the Mock interface) come along with it.
from dbusmock.templates.bluez5 import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import

ADAPTER_IFACE = bluez5.ADAPTER_IFACE
DEVICE_IFACE = bluez5.DEVICE_IFACE
BLUEZ_MOCK_IFACE = bluez5.BLUEZ_MOCK_IFACE

STALLS = {}
# How long the kernel takes to stop a discovery; tests keep the window open long enough that any
# call the client sends right after its stop lands in it.
STOP_ANSWER_DELAY_MS = [50]


def _stall(method):
    seconds = STALLS.get(method, 0)
    if seconds > 0:
        time.sleep(seconds)


def _error(name, text):
    return dbus.exceptions.DBusException(text, name='org.bluez.Error.' + name)


def _changed(obj, interface, changed, invalidated=()):
    obj.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                   [interface, changed, dbus.Array(invalidated, signature='s')])


def _devices_of(adapter):
    for obj in list(mockobject.objects.values()):
        props = obj.props.get(DEVICE_IFACE)
        if props is not None and str(props.get('Adapter', '')) == adapter.path:
            yield obj


def _set_discovering(adapter, discovering):
    props = adapter.props[ADAPTER_IFACE]
    if bool(props['Discovering']) == discovering:
        return
    props['Discovering'] = dbus.Boolean(discovering, variant_level=1)
    _changed(adapter, ADAPTER_IFACE, {'Discovering': props['Discovering']})
    for device in _devices_of(adapter):
        device_props = device.props[DEVICE_IFACE]
        reported = getattr(device, 'reported_rssi', None)
        if discovering and reported is not None:
            device_props['RSSI'] = dbus.Int16(reported, variant_level=1)
            _changed(device, DEVICE_IFACE, {'RSSI': device_props['RSSI']})
        elif not discovering and 'RSSI' in device_props:
            del device_props['RSSI']
            _changed(device, DEVICE_IFACE, {}, ['RSSI'])


def _client(adapter, sender):
    return adapter.clients.setdefault(sender, {'filter': None, 'discovering': False})


def _discovering_clients(adapter):
    return [name for name, client in adapter.clients.items() if client['discovering']]


def _require_powered(adapter):
    if not bool(adapter.props[ADAPTER_IFACE]['Powered']):
        raise _error('NotReady', 'Resource Not Ready')


def start_discovery(adapter, sender):
    _stall('StartDiscovery')
    _require_powered(adapter)
    client = _client(adapter, sender)
    if client['discovering']:
        raise _error('InProgress', 'Operation already in progress')
    client['discovering'] = True
    _set_discovering(adapter, True)


def stop_discovery(adapter, sender, reply):
    _require_powered(adapter)
    client = adapter.clients.get(sender)
    if client is None or not client['discovering'] or client.get('stopping'):
        raise _error('Failed', 'No discovery started')
    if [name for name in _discovering_clients(adapter) if name != sender]:
        client['discovering'] = False
        if client['filter'] is None:
            del adapter.clients[sender]
        reply()
        return
    client['stopping'] = True
    adapter.stops_pending += 1

    def kernel_stopped():
        adapter.stops_pending -= 1
        adapter.kernel_stops += 1
        client['stopping'] = False
        client['discovering'] = False
        if adapter.clients.get(sender) is client and client['filter'] is None:
            del adapter.clients[sender]
        if not _discovering_clients(adapter):
            _set_discovering(adapter, False)
        reply()
        _answer_stop_counts(adapter)
        return False

    GLib.timeout_add(STOP_ANSWER_DELAY_MS[0], kernel_stopped)


def set_discovery_filter(adapter, sender, discovery_filter):
    _require_powered(adapter)
    client = _client(adapter, sender)
    client['filter'] = dict(discovery_filter) or None
    if client['filter'] is None and not client['discovering']:
        del adapter.clients[sender]


def client_left(adapter, sender):
    client = adapter.clients.pop(sender, None)
    if client is None:
        return
    others = _discovering_clients(adapter)
    # bluetoothd stops the discovery once more for the client that left: a client still on the
    # list as the last discoverer, or one kept for its filter while exactly one other client
    # discovers, which stops the kernel's discovery under that other client.
    if (client['discovering'] and not others) or (not client['discovering'] and len(others) == 1):
        adapter.kernel_stops += 1
        _set_discovering(adapter, False)


def _with_sender(adapter, name, in_signature, function, answers_later=False):
    '''Replaces the adapter's method `name` by `function(adapter, sender, *args)`; one that
    answers later gets `function(adapter, sender, reply, *args)` and calls reply() itself.'''
    def method(self, *args, **keywords):
        converted = mockobject._convert_args(in_signature, args)  # pylint: disable=protected-access
        self.log(name + ' ' + repr(converted))
        self.call_log.append((int(time.time()), name, converted))
        self.MethodCalled(name, converted)
        if answers_later:
            return function(self, keywords.get('sender'), keywords['reply'], *converted)
        return function(self, keywords.get('sender'), *converted)

    wrapped = dbus.service.method(ADAPTER_IFACE, out_signature='')(method)
    wrapped.__name__ = name
    # pylint: disable=protected-access
    wrapped._dbus_in_signature = in_signature
    wrapped._dbus_args = [f'arg{i}' for i in range(1, len(dbus.Signature(in_signature)) + 1)]
    wrapped._dbus_sender_keyword = 'sender'
    if answers_later:
        wrapped._dbus_async_callbacks = ('reply', 'error')
    adapter.methods[ADAPTER_IFACE][name] = (in_signature, '', function, wrapped)


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='ss', out_signature='s')
def AddAdapter(self, device_name, system_name):
    path = bluez5.AddAdapter(self, device_name, system_name)
    adapter = mockobject.objects[path]
    adapter.clients = {}
    adapter.kernel_stops = 0
    adapter.stops_pending = 0
    adapter.stop_count_readers = []
    _with_sender(adapter, 'StartDiscovery', '', start_discovery)
    _with_sender(adapter, 'StopDiscovery', '', stop_discovery, answers_later=True)
    _with_sender(adapter, 'SetDiscoveryFilter', 'a{sv}', set_discovery_filter)
    return path


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='sa{sv}', out_signature='')
def AddDeviceObject(self, path, properties):
    props = dict(properties)
    if 'Class' in props and int(props['Class']) == 0:
        del props['Class']
    if 'Class' in props:
        props.pop('Appearance', None)
    props.setdefault('Bonded', dbus.Boolean(False))
    reported = props.pop('RSSI', None)
    adapter = mockobject.objects.get(str(props.get('Adapter', '')))
    discovering = adapter is not None and bool(adapter.props[ADAPTER_IFACE]['Discovering'])
    if reported is not None and discovering:
        props['RSSI'] = reported
    self.AddObject(path, DEVICE_IFACE, props, [])
    device = mockobject.objects[path]
    device.reported_rssi = int(reported) if reported is not None else None
    self.EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                    [dbus.ObjectPath(path), {DEVICE_IFACE: device.props[DEVICE_IFACE]}])


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='sd', out_signature='')
def Stall(_self, method, seconds):
    STALLS[str(method)] = float(seconds)


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='s', out_signature='u',
                     async_callbacks=('reply', 'error'))
def KernelStops(_self, device_name, reply, error):  # pylint: disable=unused-argument
    '''Answers once no stop on the adapter is still waiting for the kernel.'''
    adapter = mockobject.objects['/org/bluez/' + device_name]
    adapter.stop_count_readers.append(reply)
    _answer_stop_counts(adapter)


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='u', out_signature='')
def SetKernelStopDelay(_self, milliseconds):
    STOP_ANSWER_DELAY_MS[0] = int(milliseconds)


def _answer_stop_counts(adapter):
    if any(client.get('stopping') for client in adapter.clients.values()) or adapter.stops_pending:
        return
    readers, adapter.stop_count_readers = adapter.stop_count_readers, []
    for reply in readers:
        reply(dbus.UInt32(adapter.kernel_stops))


def _managed_objects(_self):
    _stall('GetManagedObjects')
    return {dbus.ObjectPath(k): obj.props for k, obj in mockobject.objects.items() if k != '/'}


def _name_owner_changed(name, _old_owner, new_owner):
    if new_owner or not name.startswith(':'):
        return
    for obj in list(mockobject.objects.values()):
        if hasattr(obj, 'clients'):
            client_left(obj, str(name))


def load(mock, parameters):
    bluez5.load(mock, parameters)
    in_signature, out_signature, _code, wrapped = mock.methods[OBJECT_MANAGER_IFACE]['GetManagedObjects']
    mock.methods[OBJECT_MANAGER_IFACE]['GetManagedObjects'] = (
        in_signature, out_signature, _managed_objects, wrapped)
    mock.connection.add_signal_receiver(
        _name_owner_changed, signal_name='NameOwnerChanged', dbus_interface='org.freedesktop.DBus',
        path='/org/freedesktop/DBus')
