'''python3-dbusmock's bluez5 template held to the rules of a real bluetoothd (BlueZ 5.66, Debian
12) where the library's answers depend on them:

- Discovery belongs to the client that asked for it, by its unique bus name. A second client's
  StartDiscovery joins a running discovery; the same client's second start is InProgress; a stop
  without a session is Failed "No discovery started". Adapter's Discovering is true while any
  client discovers.
- A client that set a filter stays on the adapter's list after its StopDiscovery until it clears
  the filter (SetDiscoveryFilter({})). When such a client disconnects while exactly one other
  client discovers, the discovery stops for that other client too.
- All three discovery calls fail with NotReady while the adapter is off.
- A device's RSSI shows only while a discovery runs: a device added with one has it revealed when
  a discovery starts, and every device loses it when the last discovery ends.
- Class is left out when it is 0, Appearance whenever there is a Class, and a device has Bonded.

Test hooks on org.bluez.Mock: AddDeviceObject(path, properties) adds a device by those rules;
Stall(method, seconds) makes GetManagedObjects or StartDiscovery answer only after that long,
the whole mock waiting meanwhile as a stuck bluetoothd does.
'''

import time

import dbus

from dbusmock import OBJECT_MANAGER_IFACE, mockobject
from dbusmock.templates import bluez5
# The template's own methods (the agent manager, the Mock interface) come along with it.
from dbusmock.templates.bluez5 import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import

ADAPTER_IFACE = bluez5.ADAPTER_IFACE
DEVICE_IFACE = bluez5.DEVICE_IFACE
BLUEZ_MOCK_IFACE = bluez5.BLUEZ_MOCK_IFACE

STALLS = {}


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


def stop_discovery(adapter, sender):
    _require_powered(adapter)
    client = adapter.clients.get(sender)
    if client is None or not client['discovering']:
        raise _error('Failed', 'No discovery started')
    client['discovering'] = False
    if client['filter'] is None:
        del adapter.clients[sender]
    if not _discovering_clients(adapter):
        _set_discovering(adapter, False)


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
    # bluetoothd stops the discovery once more for the client that left; with exactly one
    # other client discovering, that stops the kernel's discovery under it.
    if len(others) == 1 or not others:
        _set_discovering(adapter, False)


def _with_sender(adapter, name, in_signature, function):
    '''Replaces the adapter's method `name` by `function(adapter, sender, *args)`.'''
    def method(self, *args, **keywords):
        converted = mockobject._convert_args(in_signature, args)  # pylint: disable=protected-access
        self.log(name + ' ' + repr(converted))
        self.call_log.append((int(time.time()), name, converted))
        self.MethodCalled(name, converted)
        return function(self, keywords.get('sender'), *converted)

    wrapped = dbus.service.method(ADAPTER_IFACE, out_signature='')(method)
    wrapped.__name__ = name
    # pylint: disable=protected-access
    wrapped._dbus_in_signature = in_signature
    wrapped._dbus_args = [f'arg{i}' for i in range(1, len(dbus.Signature(in_signature)) + 1)]
    wrapped._dbus_sender_keyword = 'sender'
    adapter.methods[ADAPTER_IFACE][name] = (in_signature, '', function, wrapped)


@dbus.service.method(BLUEZ_MOCK_IFACE, in_signature='ss', out_signature='s')
def AddAdapter(self, device_name, system_name):
    path = bluez5.AddAdapter(self, device_name, system_name)
    adapter = mockobject.objects[path]
    adapter.clients = {}
    _with_sender(adapter, 'StartDiscovery', '', start_discovery)
    _with_sender(adapter, 'StopDiscovery', '', stop_discovery)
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
