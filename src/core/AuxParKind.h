#pragma once

#include "AuxPar.h"

// The value kind of each parameter, from the Kind column of the parameter table: code that
// treats kinds differently asks here by id instead of testing the class of an object.
namespace AuxParKind
{
enum class Kind : unsigned char { Integer, LongLong, Mac, Signal, Source, String, Time, Bool };

#define KELV_AUXPAR_VALUE_KIND(Id, Name, Key, Title, ValueKind, ...) Kind::ValueKind,
inline constexpr Kind kinds[AuxParId::Count] = {KELV_AUXPAR_TABLE(KELV_AUXPAR_VALUE_KIND)};
#undef KELV_AUXPAR_VALUE_KIND

// Whether the parameter of that id is of that kind; false for an unknown id.
inline constexpr bool is(int id, Kind kind)
{
    return id >= 0 && id < AuxParId::Count && kinds[id] == kind;
}
}
