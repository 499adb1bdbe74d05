#pragma once

#include <QString>

// Every fixed absolute path the viewer uses, defined once. The GUI, the tools and
// the tests resolve them through SystemPaths, which honours KELV_EVENT_VIEWER_ROOT;
// the privileged helper uses the raw constants only and never reads the variable.
namespace SystemPaths
{
namespace Fixed
{
inline constexpr const char mainLog[] = "/tavrel/log/orvan/events";
inline constexpr const char sourcesDir[] = "/etc/kelv-event-viewer/sources/";
inline constexpr const char empDir[] = "/etc/kelv-event-viewer/emp";
inline constexpr const char eventSettingsDir[] = "/usr/share/syslog-ng-mod-orvan/event-settings";
inline constexpr const char logrotateConfig[] = "/etc/logrotate.d/syslog-ng-mod-orvan";
inline constexpr const char syslogConfDir[] = "/etc/syslog-ng/conf.d";
inline constexpr const char adminEventsProgram[] = "/usr/bin/kelv-admin-events";
// Run by the privileged helper only, which never resolves it under the root override.
inline constexpr const char systemctl[] = "/usr/bin/systemctl";
}

// The directory named by KELV_EVENT_VIEWER_ROOT, without a trailing slash; empty when unset.
QString root();
// absolutePath placed under root() (unchanged when the variable is unset).
QString resolve(const char *absolutePath);

inline QString mainLog() { return resolve(Fixed::mainLog); }
inline QString sourcesDir() { return resolve(Fixed::sourcesDir); }
inline QString empDir() { return resolve(Fixed::empDir); }
inline QString eventSettingsDir() { return resolve(Fixed::eventSettingsDir); }
inline QString logrotateConfig() { return resolve(Fixed::logrotateConfig); }
inline QString syslogConfDir() { return resolve(Fixed::syslogConfDir); }
inline QString adminEventsProgram() { return resolve(Fixed::adminEventsProgram); }
}
