#pragma once

// The 55 event parameters, one row each:
// X(id, class name without "AuxPar", JSON key, title, value kind, editor, spin minimum,
//   spin maximum, placeholder, true word, false word)
// Ids are the positions of the class names in alphabetical order; titles and the
// yes/no words are untranslated source texts (context "QObject").
// clang-format off
#define KELV_AUXPAR_TABLE(X) \
    X(0, AccountType, "account_type", "Account type", String, LineEdit, 0, 0, "", "", "") \
    X(1, Action, "action", "Action", String, LineEdit, 0, 0, "", "", "") \
    X(2, Args, "args", "Arguments", String, LineEdit, 0, 0, "", "", "") \
    X(3, Auid, "auid", "Event initiator ID", Integer, SpinBox, 0, 65535, "", "", "") \
    X(4, Categories, "categories", "MAC categories", String, LineEdit, 0, 0, "0x0", "", "") \
    X(5, CmdArgs, "cmdargs", "Command prompt arguments", String, LineEdit, 0, 0, "", "", "") \
    X(6, Command, "command", "Command", String, LineEdit, 0, 0, "", "", "") \
    X(7, Connection, "connection", "Connection name", String, LineEdit, 0, 0, "", "", "") \
    X(8, Deny, "deny", "Authorization attempts maximum", Integer, SpinBox, 0, 32767, "", "", "") \
    X(9, Directory, "directory", "Directory", String, LineEdit, 0, 0, "", "", "") \
    X(10, EndTime, "end_time", "Event ending time", LongLong, LineEdit, 0, 0, "", "", "") \
    X(11, Exe, "exe", "Event triggered program", String, LineEdit, 0, 0, "", "", "") \
    X(12, File, "file", "File", String, LineEdit, 0, 0, "", "", "") \
    X(13, Gateway, "gateway", "Gateway", String, LineEdit, 0, 0, "", "", "") \
    X(14, Gid, "gid", "Group ID", Integer, SpinBox, 0, 65536, "", "", "") \
    X(15, Group, "group", "Group", String, LineEdit, 0, 0, "", "", "") \
    X(16, Host, "host", "Host", String, LineEdit, 0, 0, "", "", "") \
    X(17, Interface, "interface", "Interface", String, LineEdit, 0, 0, "", "", "") \
    X(18, IpAddress, "ipaddress", "IP-address", String, LineEdit, 0, 0, "", "", "") \
    X(19, IpAddressOld, "ipaddress_old", "Old IP-address", String, LineEdit, 0, 0, "", "", "") \
    X(20, Key, "key", "Key", String, LineEdit, 0, 0, "", "", "") \
    X(21, Level, "level", "MAC level", Integer, SpinBox, 0, 3, "", "", "") \
    X(22, Manufacturer, "manufacturer", "Manufacturer", String, LineEdit, 0, 0, "", "", "") \
    X(23, Mode, "mode", "Access rights", String, LineEdit, 0, 0, "", "", "") \
    X(24, Module, "module", "Module", String, LineEdit, 0, 0, "", "", "") \
    X(25, NameServer, "nameserver", "DNS-server", String, LineEdit, 0, 0, "", "", "") \
    X(26, NetMask, "netmask", "Subnet mask", String, LineEdit, 0, 0, "", "", "") \
    X(27, Obj, "obj", "Object label", Mac, LineEdit, 0, 0, "0:0:0:0:0", "", "") \
    X(28, ObjNew, "obj_new", "New object label", Mac, LineEdit, 0, 0, "0:0:0:0:0", "", "") \
    X(29, OnSudoBool, "onsudo", "Performed on behalf of a superuser", Bool, BoolCombo, 0, 0, "", "yes", "no") \
    X(30, Package, "package", "Package", String, LineEdit, 0, 0, "", "", "") \
    X(31, Path, "path", "Object path", String, LineEdit, 0, 0, "", "", "") \
    X(32, Pid, "pid", "Process ID", Integer, SpinBox, 1, 32768, "", "", "") \
    X(33, Ppid, "ppid", "Parent process ID", Integer, SpinBox, 1, 32768, "", "", "") \
    X(34, ProductId, "product_id", "Product ID", String, LineEdit, 0, 0, "", "", "") \
    X(35, ProductName, "product_name", "Product name", String, LineEdit, 0, 0, "", "", "") \
    X(36, ResultBool, "result", "Result", Bool, BoolCombo, 0, 0, "", "success", "failed") \
    X(37, SerialNumber, "serial_number", "Serial number", String, LineEdit, 0, 0, "", "", "") \
    X(38, Signal, "signal", "Signal", Signal, SignalCombo, 0, 0, "", "", "") \
    X(39, Source, "source", "Source", Source, SourceCombo, 0, 0, "", "", "") \
    X(40, StartTime, "start_time", "Event starting time", LongLong, LineEdit, 0, 0, "", "", "") \
    X(41, StateBool, "state", "Current state", Bool, BoolCombo, 0, 0, "", "enabled", "disabled") \
    X(42, Subj, "subj", "Subject label", Mac, LineEdit, 0, 0, "0:0:0:0:0", "", "") \
    X(43, SuccessBool, "success", "Operation success status", Bool, BoolCombo, 0, 0, "", "success", "failed") \
    X(44, Tally, "tally", "Failed authorization attempts", Integer, SpinBox, 0, 32767, "", "", "") \
    X(45, Terminal, "terminal", "Terminal", String, LineEdit, 0, 0, "", "", "") \
    X(46, Time, "time", "Time", Time, NoEditor, 0, 0, "", "", "") \
    X(47, TypeEn, "type_en", "Event type", String, LineEdit, 0, 0, "", "", "") \
    X(48, TypeRu, "type_ru", "Event type", String, LineEdit, 0, 0, "", "", "") \
    X(49, Uid, "uid", "User ID", Integer, SpinBox, 0, 65535, "", "", "") \
    X(50, Undefined, "undefined", "Undefined information", String, LineEdit, 0, 0, "", "", "") \
    X(51, UniqueId, "unique_id", "Record unique ID", String, LineEdit, 0, 0, "", "", "") \
    X(52, UnixTime, "unixtime", "UNIX time label", LongLong, LineEdit, 0, 0, "", "", "") \
    X(53, User, "user", "User", String, LineEdit, 0, 0, "", "", "") \
    X(54, VendorId, "vendor_id", "Vendor ID", String, LineEdit, 0, 0, "", "", "")
// clang-format on
