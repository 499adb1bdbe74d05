#include "DisplayText.h"

namespace DisplayText
{
QString clipped(const QString &text)
{
    if (!isClipped(text))
        return text;
    int length = shownLength;
    // Cutting between the halves of a surrogate pair leaves an unpaired half, drawn as a
    // replacement glyph.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QChar(0x2026);
}
}
