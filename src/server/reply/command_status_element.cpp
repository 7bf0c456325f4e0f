/*
 * Renders the reply's status as an element whose text is chosen from one stored flag.
 */
#include "server/reply/command_status_element.h"

namespace tool {

CommandStatusElement::CommandStatusElement(bool success) : success_(success) {}

std::string CommandStatusElement::GetTagName() const { return "status"; }

std::string CommandStatusElement::GetText() const {
  return success_ ? "SUCCESS" : "FAILURE";
}

}  // namespace tool
