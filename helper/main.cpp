#include "HelperIdentity.h"
#include "KelvEventViewerHelper.h"

#include <KAuth/HelperSupport>

// One helper object with no parent, handed to KAuth, which serves the actions and ends the
// process when it is idle.
KAUTH_HELPER_MAIN(HelperIdentity::helperId, KelvEventViewerHelper)
