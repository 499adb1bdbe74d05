/*
 * Produces demonstration journal lines as compact JSON, one line per call, with every random
 * choice drawn through pick from the engine seeded in the constructor. So with one seed, the same
 * sequence of calls on the same dates yields the same lines, and adding or reordering any draw
 * changes every later line. eventLine picks a source and fills a body through the message, who and
 * result helpers. It then nests that body under the source's name in a top object that holds the
 * host, facility, priority and date. defectiveLine returns one of six fixed malformed shapes.
 * m_nextPid carries over from call to call.
 */
#include "DemoJournal.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace
{
struct Person {
    int uid;
    const char *name;
};
// Each person's uid is written to both auid and uid in a body, and the name is written to user.
const Person people[] = {{0, "root"}, {1000, "admin"}, {1001, "ivanov"}, {1002, "petrova"}, {1003, "sidorov"}, {1004, "backup"}};
const char *const hosts[] = {"ws1", "ws2", "ws3", "srv-db", "srv-web", "gate"};
const char *const terminals[] = {"tty1", "tty2", ":0", "pts/0", "pts/1", "pts/3"};
const char *const addresses[] = {"10.0.3.15", "10.0.3.27", "192.168.10.4", "172.16.8.41", "10.0.5.200"};
const char *const services[] = {"cron.service", "cups.service", "ssh.service", "nginx.service", "postgresql.service", "NetworkManager.service"};
const char *const commands[] = {"/usr/bin/apt", "/usr/bin/systemctl", "/usr/bin/journalctl", "/usr/sbin/useradd", "/usr/bin/mount", "/usr/bin/vim"};
const char *const files[] = {"/home/ivanov/report.odt", "/srv/share/plan.pdf", "/etc/hosts", "/home/petrova/notes.txt", "/var/backup/db.tar"};
struct Device {
    const char *vendor;
    const char *product;
    const char *manufacturer;
    const char *name;
};
// Vendor and product ids are hex text and are inserted as strings, not numbers.
const Device devices[] = {{"0781", "5581", "SanDisk", "Ultra USB 3.0"},
                          {"046d", "c52b", "Logitech", "Unifying Receiver"},
                          {"0951", "1666", "Kingston", "DataTraveler 3.0"},
                          {"04f2", "b604", "Chicony", "Integrated Camera"}};

// Priority words as syslog-ng writes them, long and short forms alike.
const char *const routineWords[] = {"info", "informational", "notice", "info", "notice", "debug"};
// Repeated words weight the draw: a trouble line is a warning 2 times in 7, and a routine line is
// info or notice 2 times in 6 each.
const char *const troubleWords[] = {"warning", "err", "error", "crit", "alert", "emerg", "warning"};
}

DemoJournal::DemoJournal(quint32 seed)
    : m_random(seed)
{
}

// bound must be at least 1; every caller passes a literal or an array size. A fresh distribution
// is made per call, but each one draws from the shared engine, so the output depends on call
// order.
int DemoJournal::pick(int bound)
{
    return std::uniform_int_distribution<int>(0, bound - 1)(m_random);
}

// Three draws in order: level 0..3, integrity 0..63, mask 0..255. For example, draws 2, 17 and 200
// give "2:17:200:0:0".
QString DemoJournal::label()
{
    // Five fields: level, integrity level, category mask and two reserved fields.
    return QStringLiteral("%1:%2:%3:0:0").arg(pick(4)).arg(pick(64)).arg(pick(256));
}

QByteArray DemoJournal::eventLine(const QDateTime &when)
{
    // Each of the eight sources is equally likely (1 in 8).
    static const char *const sources[] = {"pam", "sudo", "udev", "sshd", "systemd", "auditd", "login", "netmgr"};
    const QString source = QString::fromLatin1(pickFrom(sources));
    const Person &person = pickFrom(people);
    // One line in ten on average; it steers the event kind, the result, the signal and the
    // priority word.
    const bool trouble = pick(10) == 0;
    // The pid advances by 1..40 on every call, even for sources that never write it (udev,
    // netmgr). From 31990 a step of 39 gives 32030, and the call after that resets to 1200.
    m_nextPid = m_nextPid >= 32000 ? 1200 : m_nextPid + 1 + pick(40);

    QJsonObject body;
    const auto message = [&body](const char *id, const char *en, const char *ru, const char *typeEn, const char *typeRu) {
        body.insert(QStringLiteral("message_id"), QString::fromLatin1(id));
        body.insert(QStringLiteral("name_en"), QString::fromUtf8(en));
        body.insert(QStringLiteral("name_ru"), QString::fromUtf8(ru));
        body.insert(QStringLiteral("type_en"), QString::fromUtf8(typeEn));
        body.insert(QStringLiteral("type_ru"), QString::fromUtf8(typeRu));
    };
    // Every call of who also calls label(), so it consumes three extra engine draws.
    const auto who = [&body, &person, this] {
        body.insert(QStringLiteral("auid"), person.uid);
        body.insert(QStringLiteral("uid"), person.uid);
        body.insert(QStringLiteral("user"), QString::fromLatin1(person.name));
        body.insert(QStringLiteral("pid"), m_nextPid);
        body.insert(QStringLiteral("subj"), label());
    };
    const auto result = [&body](bool ok) {
        body.insert(QStringLiteral("result"), ok ? QStringLiteral("success") : QStringLiteral("failed"));
    };

    // A failure is chosen when kind is 0 or the line is trouble: 1/4 + 3/4 × 1/10 = 0.325.
    // Otherwise kind 1 is a success, 2 opens a session and 3 closes one.
    if (source == QLatin1String("pam") || source == QLatin1String("sshd") || source == QLatin1String("login")) {
        const int kind = pick(4);
        if (kind == 0 || trouble) {
            message("failed_authorization", "Failed authorization", "Неудачная авторизация", "Authentication", "Аутентификация");
            who();
            result(false);
            // The tally is 1..5, set against a fixed deny of 5.
            body.insert(QStringLiteral("tally"), 1 + pick(5));
            body.insert(QStringLiteral("deny"), 5);
        } else if (kind == 1) {
            message("successful_authorization", "Successful authorization", "Успешная авторизация", "Authentication", "Аутентификация");
            who();
            result(true);
        } else {
            const bool open = kind == 2;
            message(open ? "session_open" : "session_close",
                    open ? "Session opened" : "Session closed",
                    open ? "Сеанс открыт" : "Сеанс закрыт",
                    "Sessions",
                    "Сеансы");
            who();
            result(true);
            body.insert(QStringLiteral("ses"), 1 + pick(400));
        }
        // Only sshd gets a remote host and a port in 40000..59999; pam and login get a local
        // terminal instead.
        if (source == QLatin1String("sshd")) {
            body.insert(QStringLiteral("terminal"), QStringLiteral("ssh"));
            body.insert(QStringLiteral("rhost"), QString::fromLatin1(pickFrom(addresses)));
            body.insert(QStringLiteral("port"), 40000 + pick(20000));
        } else {
            body.insert(QStringLiteral("terminal"), QString::fromLatin1(pickFrom(terminals)));
        }
    } else if (source == QLatin1String("sudo")) {
        message("sudo_exec", "Command executed with elevated privileges", "Команда выполнена с повышенными привилегиями", "Privileges", "Привилегии");
        who();
        body.insert(QStringLiteral("ppid"), 1000 + pick(30000));
        body.insert(QStringLiteral("command"), QString::fromLatin1(pickFrom(commands)));
        body.insert(QStringLiteral("cmdargs"), QStringLiteral("--verbose"));
        body.insert(QStringLiteral("onsudo"), QStringLiteral("yes"));
        body.insert(QStringLiteral("terminal"), QString::fromLatin1(pickFrom(terminals)));
        result(!trouble);
    } else if (source == QLatin1String("udev")) {
        const Device &device = pickFrom(devices);
        const bool attach = pick(2) == 0;
        message(attach ? "usb_attach" : "usb_detach",
                attach ? "USB device attached" : "USB device detached",
                attach ? "Подключено USB-устройство" : "Отключено USB-устройство",
                "Devices",
                "Устройства");
        body.insert(QStringLiteral("vendor_id"), QString::fromLatin1(device.vendor));
        body.insert(QStringLiteral("product_id"), QString::fromLatin1(device.product));
        body.insert(QStringLiteral("manufacturer"), QString::fromLatin1(device.manufacturer));
        body.insert(QStringLiteral("product_name"), QString::fromLatin1(device.name));
        // A full 32-bit engine draw, outside pick, padded to eight hex digits and upper-cased,
        // e.g. 0x00A1B2C3 gives "00A1B2C3".
        body.insert(QStringLiteral("serial_number"), QStringLiteral("%1").arg(quint32(m_random()), 8, 16, QLatin1Char('0')).toUpper());
        // 'b' + 0..2 gives /dev/sdb through /dev/sdd.
        body.insert(QStringLiteral("devname"), QStringLiteral("/dev/sd%1").arg(QChar(QLatin1Char('b' + pick(3)))));
        body.insert(QStringLiteral("devpath"), QStringLiteral("/devices/pci0000:00/usb1/1-%1").arg(1 + pick(4)));
        result(!trouble);
    } else if (source == QLatin1String("systemd")) {
        const bool start = pick(2) == 0;
        message(start ? "service_start" : "service_stop",
                start ? "Service started" : "Service stopped",
                start ? "Служба запущена" : "Служба остановлена",
                "Services",
                "Службы");
        body.insert(QStringLiteral("module"), QString::fromLatin1(pickFrom(services)));
        body.insert(QStringLiteral("pid"), m_nextPid);
        body.insert(QStringLiteral("state"), start ? QStringLiteral("enabled") : QStringLiteral("disabled"));
        // Only a stop carries a signal: 9 on trouble lines, 15 otherwise.
        if (!start)
            body.insert(QStringLiteral("signal"), trouble ? 9 : 15);
        result(!trouble);
    } else if (source == QLatin1String("auditd")) {
        message("label_change", "Access label changed", "Изменена мандатная метка", "Access control", "Управление доступом");
        who();
        body.insert(QStringLiteral("path"), QString::fromLatin1(pickFrom(files)));
        body.insert(QStringLiteral("obj"), label());
        body.insert(QStringLiteral("obj_new"), label());
        body.insert(QStringLiteral("level"), pick(4));
        // No padding and lower-case hex, so 10 gives "0xa".
        body.insert(QStringLiteral("categories"), QStringLiteral("0x%1").arg(pick(256), 0, 16));
        body.insert(QStringLiteral("mode"), QStringLiteral("rw-r-----"));
        body.insert(QStringLiteral("unique_id"), QStringLiteral("%1").arg(quint32(m_random())));
        result(!trouble);
    } else { // netmgr
        message("net_up", "Network interface up", "Сетевой интерфейс включён", "Network", "Сеть");
        body.insert(QStringLiteral("interface"), pick(2) ? QStringLiteral("eth0") : QStringLiteral("wlan0"));
        body.insert(QStringLiteral("connection"), QStringLiteral("Office LAN"));
        body.insert(QStringLiteral("ipaddress"), QString::fromLatin1(pickFrom(addresses)));
        body.insert(QStringLiteral("ipaddress_old"), QString::fromLatin1(pickFrom(addresses)));
        body.insert(QStringLiteral("netmask"), QStringLiteral("255.255.255.0"));
        body.insert(QStringLiteral("gateway"), QStringLiteral("10.0.3.1"));
        body.insert(QStringLiteral("nameserver"), QStringLiteral("10.0.0.53"));
        body.insert(QStringLiteral("success"), !trouble);
    }

    QJsonObject top;
    top.insert(QStringLiteral("HOST"), QString::fromLatin1(pickFrom(hosts)));
    // login is not in this test, so its lines fall under daemon like the other sources.
    top.insert(QStringLiteral("FACILITY"),
               source == QLatin1String("pam") || source == QLatin1String("sshd") ? QStringLiteral("authpriv") : QStringLiteral("daemon"));
    // Only the selected branch of the conditional runs, so each line makes exactly one draw here.
    top.insert(QStringLiteral("PRIORITY"), QString::fromLatin1(trouble ? pickFrom(troubleWords) : pickFrom(routineWords)));
    // Most lines carry ISODATE; some modules put the time into the body instead.
    const QDateTime local = when.toOffsetFromUtc(when.offsetFromUtc());
    // Out of 40: 0 puts seconds since the epoch in the body as a JSON number, 1 puts the ISO text
    // in the body as time, and the other 38 put ISODATE at the top level.
    const int dating = pick(40);
    if (dating == 0)
        body.insert(QStringLiteral("unixtime"), double(when.toSecsSinceEpoch()));
    else if (dating == 1)
        body.insert(QStringLiteral("time"), local.toString(Qt::ISODate));
    else
        top.insert(QStringLiteral("ISODATE"), local.toString(Qt::ISODate));
    // MSG holds a single member named after the source, whose value is the whole body.
    top.insert(QStringLiteral("MSG"), QJsonObject{{source, body}});
    // Compact JSON contains no line breaks, because strings escape them, so the appended newline
    // ends exactly one record.
    return QJsonDocument(top).toJson(QJsonDocument::Compact) + '\n';
}

// Makes exactly one draw, so interleaving defective lines shifts all later event lines for a given
// seed. Every shape ends with a newline, even the blank one.
QByteArray DemoJournal::defectiveLine(const QDateTime &when)
{
    // Uses when as given, without the offset conversion that eventLine applies.
    const QByteArray iso = when.toString(Qt::ISODate).toLatin1();
    switch (pick(6)) {
    case 0: // cut off in the middle of a write
        // The string value and both objects are left unclosed, so the line is not valid JSON.
        return "{\"ISODATE\":\"" + iso + "\",\"HOST\":\"ws1\",\"MSG\":{\"pam\":{\"message_id\":\"sess\n";
    case 1: // a plain syslog line that strayed into the journal
        return "kernel: [" + QByteArray::number(pick(100000)) + ".123] usb 1-2: new high-speed USB device\n";
    case 2: // two messages in one record
        // Valid JSON, but MSG holds two source members where event lines hold exactly one.
        return "{\"ISODATE\":\"" + iso + "\",\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"message_id\":\"a\"},\"sudo\":{\"message_id\":\"b\"}}}\n";
    case 3: // an empty record
        return "{}\n";
    case 4: // no date anywhere
        return "{\"PRIORITY\":\"notice\",\"MSG\":{\"login\":{\"message_id\":\"session_open\",\"user\":\"ivanov\"}}}\n";
    default: // a blank line
        return "\n";
    }
}
