/*
 * Composes the error messages that embed a run-time value.
 */
#include "solving/errors.h"

namespace gauss {

// Message and text_ each copy the view, so the error can outlive the caller's buffer.
ConversionError::ConversionError(std::string_view text)
    : GaussError("'" + std::string(text) + "' ist kein gültiger Gleitkommawert"), text_(text) {}

OutOfMemoryError::OutOfMemoryError(std::int64_t equations)
    : GaussError("Zu wenig Arbeitsspeicher für " + std::to_string(equations) + " Gleichungen") {}

}  // namespace gauss
