// Fuzz target of the filtering scan's fast path: a filter pack and a journal line are
// decoded from the input (FilterFuzzInput.h), and the scan's answer for the line must
// equal the record's: the line is an event and the matcher accepts it.

#include "Event.h"
#include "FastLineFilter.h"
#include "FilterFuzzInput.h"
#include "FilterMatcher.h"
#include "FuzzEnvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setUpFuzzEnvironment();
    return 0;
}

namespace
{
[[noreturn]] void fail(const char *problem, const FilterFuzzInput::Case &input)
{
    std::fprintf(stderr, "filter fast path disagrees with the reference: %s\nline: %s\n", problem, input.line.constData());
    std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Long lines take the reference path alone and add nothing but time.
    if (size > 64 * 1024) {
        return 0;
    }
    static FastLineScanner scanner;
    const FilterFuzzInput::Case input = FilterFuzzInput::decode(data, size);
    const FilterMatcher matcher(input.pack);
    FastLineFilter fast(input.pack);

    const std::unique_ptr<Event> event = Event::fromJsonLineReference(input.line);
    const bool reference = event && matcher.matches(*event);
    if (fast.matchesLine(scanner, matcher, input.line) != reference) {
        fail(reference ? "the fast path rejects a line the matcher accepts" : "the fast path accepts a line the matcher rejects", input);
    }
    // The filter caches display texts of sources and labels: a second look at the same
    // line, now from the cache, must answer the same.
    if (fast.matchesLine(scanner, matcher, input.line) != reference) {
        fail("the answer changes once display texts are cached", input);
    }
    return 0;
}
