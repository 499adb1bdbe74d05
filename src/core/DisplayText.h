#pragma once

#include <QString>

// Values on screen are cut short: laying out a multi-megabyte string (size hints,
// painting, word wrap, tool tips) blocks the GUI thread for seconds to minutes. Windows
// that show a value in full (the text view, copies, exports) use the original text.
namespace DisplayText
{
// Characters of a value shown at most, the ellipsis not counted.
constexpr int shownLength = 3000;

// text itself when it has at most shownLength characters; otherwise its first
// shownLength characters (never half of a surrogate pair) followed by "…". Cheap on huge
// strings: it reads only the characters it keeps.
QString clipped(const QString &text);
// Whether clipped(text) differs from text.
inline bool isClipped(const QString &text)
{
    return text.size() > shownLength;
}
}
