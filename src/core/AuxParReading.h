#pragma once

#include "AuxPar.h"

#include <type_traits>

// How a parameter's value is read from its body member, shared by the Qt reading
// (AuxParRegistry::assignJsonValue) and the fast record reading (EventDecoder), which must
// agree to the letter.
namespace AuxParReading
{
// Per id: whether the class is of the yes/no kind or the date-time kind; these two take
// their value from the body in a way of their own.
#define KELV_AUXPAR_IS_BOOL(Id, Name, ...) std::is_base_of_v<AuxParBaseBool, AuxPar##Name>,
#define KELV_AUXPAR_IS_TIME(Id, Name, ...) std::is_base_of_v<AuxParBaseTime, AuxPar##Name>,
inline constexpr bool boolKind[AuxParId::Count] = {KELV_AUXPAR_TABLE(KELV_AUXPAR_IS_BOOL)};
inline constexpr bool timeKind[AuxParId::Count] = {KELV_AUXPAR_TABLE(KELV_AUXPAR_IS_TIME)};
#undef KELV_AUXPAR_IS_BOOL
#undef KELV_AUXPAR_IS_TIME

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
