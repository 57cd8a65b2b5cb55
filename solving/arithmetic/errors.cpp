/*
 * Composes the messages that depend on a run-time value and hands the finished text to the base
 * class.
 */
#include "solving/arithmetic/errors.h"

#include "solving/arithmetic/messages.h"
#include "solving/arithmetic/number_text.h"

namespace gauss {

GaussError::GaussError(const std::string& message)
    : std::runtime_error(message), message_(std::make_shared<const std::string>(message)) {}

// text_ copies the view, so the error may outlive the caller's buffer.
ConversionError::ConversionError(std::string_view text)
    : GaussError("'" + quotedStart(text) + "' ist kein gültiger Gleitkommawert"), text_(text) {}

// decimalText ignores the locale, so 2000 never gains a grouping mark.
OutOfMemoryError::OutOfMemoryError(std::int64_t equations)
    : GaussError("Zu wenig Arbeitsspeicher für " + decimalText(equations) + " Gleichungen") {}

}  // namespace gauss
