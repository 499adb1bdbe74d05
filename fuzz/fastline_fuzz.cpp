// Fuzz target of the fast line test: any input is one journal line, and every certain
// answer of the fast path must equal the reference parse's.

#include "FastLineOracle.h"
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
    if (size > size_t(FastLine::MaxLineSize)) {
        return 0;
    }
    static FastLineScanner scanner;
    const QByteArray line(reinterpret_cast<const char *>(data), int(size));
    if (const char *problem = FastLineOracle::disagreement(scanner, line)) {
        std::fprintf(stderr, "fast line test disagrees with the reference: %s\n", problem);
        std::abort();
    }
    return 0;
}
