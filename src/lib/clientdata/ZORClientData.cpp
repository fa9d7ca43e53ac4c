#include "clientdata/ZORClientData.h"

ZORClientData::ZORClientData(const ZORSDKSettings* settings)
    : customValues(), productInfo(), fingerprint(settings), systemInfo(settings) {}
