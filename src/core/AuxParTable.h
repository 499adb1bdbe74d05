#pragma once

#include <QtGlobal>

// The 55 event parameters, one row each:
// X(id, class name without "AuxPar", JSON key, title, value kind, editor, spin minimum,
//   spin maximum, placeholder, true word, false word)
// Ids are the positions of the class names in alphabetical order; titles and the
// yes/no words are untranslated source texts (context "QObject"), marked so that
// lupdate finds them here.
// clang-format off
#define KELV_AUXPAR_TABLE(X) \
    X(0, AccountType, "account_type", QT_TRANSLATE_NOOP("QObject", "Account type"), String, LineEdit, 0, 0, "", "", "") \
    X(1, Action, "action", QT_TRANSLATE_NOOP("QObject", "Action"), String, LineEdit, 0, 0, "", "", "") \
    X(2, Args, "args", QT_TRANSLATE_NOOP("QObject", "Arguments"), String, LineEdit, 0, 0, "", "", "") \
    X(3, Auid, "auid", QT_TRANSLATE_NOOP("QObject", "Event initiator ID"), Integer, SpinBox, 0, 65535, "", "", "") \
    X(4, Categories, "categories", QT_TRANSLATE_NOOP("QObject", "MAC categories"), String, LineEdit, 0, 0, "0x0", "", "") \
    X(5, CmdArgs, "cmdargs", QT_TRANSLATE_NOOP("QObject", "Command prompt arguments"), String, LineEdit, 0, 0, "", "", "") \
    X(6, Command, "command", QT_TRANSLATE_NOOP("QObject", "Command"), String, LineEdit, 0, 0, "", "", "") \
    X(7, Connection, "connection", QT_TRANSLATE_NOOP("QObject", "Connection name"), String, LineEdit, 0, 0, "", "", "") \
    X(8, Deny, "deny", QT_TRANSLATE_NOOP("QObject", "Authorization attempts maximum"), Integer, SpinBox, 0, 32767, "", "", "") \
    X(9, Directory, "directory", QT_TRANSLATE_NOOP("QObject", "Directory"), String, LineEdit, 0, 0, "", "", "") \
    X(10, EndTime, "end_time", QT_TRANSLATE_NOOP("QObject", "Event ending time"), LongLong, LineEdit, 0, 0, "", "", "") \
    X(11, Exe, "exe", QT_TRANSLATE_NOOP("QObject", "Event triggered program"), String, LineEdit, 0, 0, "", "", "") \
    X(12, File, "file", QT_TRANSLATE_NOOP("QObject", "File"), String, LineEdit, 0, 0, "", "", "") \
    X(13, Gateway, "gateway", QT_TRANSLATE_NOOP("QObject", "Gateway"), String, LineEdit, 0, 0, "", "", "") \
    X(14, Gid, "gid", QT_TRANSLATE_NOOP("QObject", "Group ID"), Integer, SpinBox, 0, 65536, "", "", "") \
    X(15, Group, "group", QT_TRANSLATE_NOOP("QObject", "Group"), String, LineEdit, 0, 0, "", "", "") \
    X(16, Host, "host", QT_TRANSLATE_NOOP("QObject", "Host"), String, LineEdit, 0, 0, "", "", "") \
    X(17, Interface, "interface", QT_TRANSLATE_NOOP("QObject", "Interface"), String, LineEdit, 0, 0, "", "", "") \
    X(18, IpAddress, "ipaddress", QT_TRANSLATE_NOOP("QObject", "IP-address"), String, LineEdit, 0, 0, "", "", "") \
    X(19, IpAddressOld, "ipaddress_old", QT_TRANSLATE_NOOP("QObject", "Old IP-address"), String, LineEdit, 0, 0, "", "", "") \
    X(20, Key, "key", QT_TRANSLATE_NOOP("QObject", "Key"), String, LineEdit, 0, 0, "", "", "") \
    X(21, Level, "level", QT_TRANSLATE_NOOP("QObject", "MAC level"), Integer, SpinBox, 0, 3, "", "", "") \
    X(22, Manufacturer, "manufacturer", QT_TRANSLATE_NOOP("QObject", "Manufacturer"), String, LineEdit, 0, 0, "", "", "") \
    X(23, Mode, "mode", QT_TRANSLATE_NOOP("QObject", "Access rights"), String, LineEdit, 0, 0, "", "", "") \
    X(24, Module, "module", QT_TRANSLATE_NOOP("QObject", "Module"), String, LineEdit, 0, 0, "", "", "") \
    X(25, NameServer, "nameserver", QT_TRANSLATE_NOOP("QObject", "DNS-server"), String, LineEdit, 0, 0, "", "", "") \
    X(26, NetMask, "netmask", QT_TRANSLATE_NOOP("QObject", "Subnet mask"), String, LineEdit, 0, 0, "", "", "") \
    X(27, Obj, "obj", QT_TRANSLATE_NOOP("QObject", "Object label"), Mac, LineEdit, 0, 0, "0:0:0:0:0", "", "") \
    X(28, ObjNew, "obj_new", QT_TRANSLATE_NOOP("QObject", "New object label"), Mac, LineEdit, 0, 0, "0:0:0:0:0", "", "") \
    X(29, OnSudoBool, "onsudo", QT_TRANSLATE_NOOP("QObject", "Performed on behalf of a superuser"), Bool, BoolCombo, 0, 0, "", QT_TRANSLATE_NOOP("QObject", "yes"), QT_TRANSLATE_NOOP("QObject", "no")) \
    X(30, Package, "package", QT_TRANSLATE_NOOP("QObject", "Package"), String, LineEdit, 0, 0, "", "", "") \
    X(31, Path, "path", QT_TRANSLATE_NOOP("QObject", "Object path"), String, LineEdit, 0, 0, "", "", "") \
    X(32, Pid, "pid", QT_TRANSLATE_NOOP("QObject", "Process ID"), Integer, SpinBox, 1, 32768, "", "", "") \
    X(33, Ppid, "ppid", QT_TRANSLATE_NOOP("QObject", "Parent process ID"), Integer, SpinBox, 1, 32768, "", "", "") \
    X(34, ProductId, "product_id", QT_TRANSLATE_NOOP("QObject", "Product ID"), String, LineEdit, 0, 0, "", "", "") \
    X(35, ProductName, "product_name", QT_TRANSLATE_NOOP("QObject", "Product name"), String, LineEdit, 0, 0, "", "", "") \
    X(36, ResultBool, "result", QT_TRANSLATE_NOOP("QObject", "Result"), Bool, BoolCombo, 0, 0, "", QT_TRANSLATE_NOOP("QObject", "success"), QT_TRANSLATE_NOOP("QObject", "failed")) \
    X(37, SerialNumber, "serial_number", QT_TRANSLATE_NOOP("QObject", "Serial number"), String, LineEdit, 0, 0, "", "", "") \
    X(38, Signal, "signal", QT_TRANSLATE_NOOP("QObject", "Signal"), Signal, SignalCombo, 0, 0, "", "", "") \
    X(39, Source, "source", QT_TRANSLATE_NOOP("QObject", "Source"), Source, SourceCombo, 0, 0, "", "", "") \
    X(40, StartTime, "start_time", QT_TRANSLATE_NOOP("QObject", "Event starting time"), LongLong, LineEdit, 0, 0, "", "", "") \
    X(41, StateBool, "state", QT_TRANSLATE_NOOP("QObject", "Current state"), Bool, BoolCombo, 0, 0, "", QT_TRANSLATE_NOOP("QObject", "enabled"), QT_TRANSLATE_NOOP("QObject", "disabled")) \
    X(42, Subj, "subj", QT_TRANSLATE_NOOP("QObject", "Subject label"), Mac, LineEdit, 0, 0, "0:0:0:0:0", "", "") \
    X(43, SuccessBool, "success", QT_TRANSLATE_NOOP("QObject", "Operation success status"), Bool, BoolCombo, 0, 0, "", QT_TRANSLATE_NOOP("QObject", "success"), QT_TRANSLATE_NOOP("QObject", "failed")) \
    X(44, Tally, "tally", QT_TRANSLATE_NOOP("QObject", "Failed authorization attempts"), Integer, SpinBox, 0, 32767, "", "", "") \
    X(45, Terminal, "terminal", QT_TRANSLATE_NOOP("QObject", "Terminal"), String, LineEdit, 0, 0, "", "", "") \
    X(46, Time, "time", QT_TRANSLATE_NOOP("QObject", "Time"), Time, NoEditor, 0, 0, "", "", "") \
    X(47, TypeEn, "type_en", QT_TRANSLATE_NOOP("QObject", "Event type"), String, LineEdit, 0, 0, "", "", "") \
    X(48, TypeRu, "type_ru", QT_TRANSLATE_NOOP("QObject", "Event type"), String, LineEdit, 0, 0, "", "", "") \
    X(49, Uid, "uid", QT_TRANSLATE_NOOP("QObject", "User ID"), Integer, SpinBox, 0, 65535, "", "", "") \
    X(50, Undefined, "undefined", QT_TRANSLATE_NOOP("QObject", "Undefined information"), String, LineEdit, 0, 0, "", "", "") \
    X(51, UniqueId, "unique_id", QT_TRANSLATE_NOOP("QObject", "Record unique ID"), String, LineEdit, 0, 0, "", "", "") \
    X(52, UnixTime, "unixtime", QT_TRANSLATE_NOOP("QObject", "UNIX time label"), LongLong, LineEdit, 0, 0, "", "", "") \
    X(53, User, "user", QT_TRANSLATE_NOOP("QObject", "User"), String, LineEdit, 0, 0, "", "", "") \
    X(54, VendorId, "vendor_id", QT_TRANSLATE_NOOP("QObject", "Vendor ID"), String, LineEdit, 0, 0, "", "", "")
// clang-format on
