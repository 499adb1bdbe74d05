#pragma once
/*
 * Names of mandatory access control levels, integrity levels and category masks.
 *
 * Each function takes the numeric value and a second argument that is reserved
 * for a label context (pass NULL). It returns a NUL-terminated text in the local
 * 8-bit encoding, allocated with malloc(); the caller frees it with free().
 * NULL means the value has no name (or memory ran out).
 */
#ifdef __cplusplus
extern "C" {
#endif

char *vdq_lev_get_text(int level, void *context);
char *vdq_ilev_get_text(int level, void *context);
char *vdq_cat_get_text(long long categories, void *context);

#ifdef __cplusplus
}
#endif
