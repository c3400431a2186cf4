/*
 * Gives QuietDriveErrors a defaulted constructor and destructor, defined here rather than inline.
 */
#include "Drive.h"

namespace platform {

QuietDriveErrors::QuietDriveErrors() = default;
QuietDriveErrors::~QuietDriveErrors() = default;

} // namespace platform
