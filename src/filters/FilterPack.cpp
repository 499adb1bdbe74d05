#include "FilterPack.h"
