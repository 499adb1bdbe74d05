#pragma once

#include "AuxParKind.h"

// How a parameter's value is read from its body member, shared by the Qt reading
// (AuxParRegistry::assignJsonValue) and the fast record reading (EventDecoder), which must
// agree to the letter. The yes/no and date-time kinds (AuxParKind) take their value in a
// way of their own.
namespace AuxParReading
{
// The yes/no reading of a text: substring tests, true words first, the first word found
// decides. contains(word) tells whether the text holds the ASCII word. 1 for yes, 0 for
// no, -1 when no word is found (the value stays as it is).
template<typename Contains>
int yesNo(Contains contains)
{
    static constexpr const char *trueWords[] = {"true", "1", "success", "yes"};
    static constexpr const char *falseWords[] = {"false", "0", "fail", "no", "failed"};
    for (const char *word : trueWords) {
        if (contains(word))
            return 1;
    }
    for (const char *word : falseWords) {
        if (contains(word))
            return 0;
    }
    return -1;
}
}
