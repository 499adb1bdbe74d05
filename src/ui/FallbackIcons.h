#pragma once

// Icons bundled with the program for the theme names its windows use, so that no button
// is left blank (or shows "...") on a desktop whose icon theme lacks a name or that has
// no icon theme at all. The icon theme keeps precedence: Qt looks into the bundled
// icons only for a name that the theme and its parents do not have.
namespace FallbackIcons
{
// Adds the bundled icons to Qt's fallback search paths. GUI thread, after the
// application object exists and before any window asks for a theme icon; further calls
// do nothing.
void install();

// Where the bundled icons are found: "<name>.png" in this resource folder.
inline constexpr const char *folder = ":/icons/fallback";
}
