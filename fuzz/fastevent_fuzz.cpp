// Fuzz target of the fast full-record reading: any input is one journal line, and every
// record or rejection of the fast reading must equal the reference reading's.

#include "FastEventOracle.h"
#include "FuzzEnvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setUpFuzzEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > EventDecoder::MaxFastLine) {
        return 0;
    }
    const QByteArray line(reinterpret_cast<const char *>(data), int(size));
    if (const char *problem = FastEventOracle::disagreement(line)) {
        std::fprintf(stderr, "fast record reading disagrees with the reference: %s\n", problem);
        std::abort();
    }
    return 0;
}
