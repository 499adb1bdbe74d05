#include "vdq.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char *dup_text(const char *text)
{
    size_t n = strlen(text) + 1;
    char *copy = malloc(n);
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

char *vdq_lev_get_text(int level, void *context)
{
    (void)context;
    if (level < 0 || level > 3)
        return NULL;
    char buf[32];
    snprintf(buf, sizeof buf, "Level %d", level);
    return dup_text(buf);
}

char *vdq_ilev_get_text(int level, void *context)
{
    static const char *const names[] = {"Low", "Medium", "High", "Highest"};
    (void)context;
    if (level < 0 || level > 3)
        return NULL;
    return dup_text(names[level]);
}

/* A mask is shown as the list of its set bits, "0x0" when none is set. */
char *vdq_cat_get_text(long long categories, void *context)
{
    (void)context;
    if (categories < 0)
        return NULL;
    if (categories == 0)
        return dup_text("0x0");
    char buf[64 * 4];
    size_t used = 0;
    buf[0] = '\0';
    /* Unsigned: a signed shift into the sign bit is undefined. A negative mask was
     * refused above, so bit 63 is never set. */
    const unsigned long long bits = (unsigned long long)categories;
    for (int bit = 0; bit < 64; ++bit) {
        if (bits & (1ULL << bit)) {
            int n = snprintf(buf + used, sizeof buf - used, used ? ",%d" : "%d", bit);
            if (n < 0 || (size_t)n >= sizeof buf - used)
                break;
            used += (size_t)n;
        }
    }
    return dup_text(buf);
}
